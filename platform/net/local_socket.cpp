/*
 * Implements Unix-domain stream sockets. LocalStream wraps a connected descriptor and makes each
 * read and write non-blocking, waiting with poll() between tries so that time-outs can be
 * honoured. LocalListener binds a path, sets its mode and group before listening, and keeps a pipe
 * whose write end close() uses to wake a thread blocked in accept(); descriptors are freed only by
 * release(), which runs from open() and the destructor. connectLocal serves both clients and
 * open(), which uses it to tell a live socket from a leftover file. peerMayUse checks credentials
 * against a group, and the last two functions choose and create the socket directory.
 */
#include "platform/net/local_socket.h"

#include "platform/base/eintr.h"
#include "platform/base/runtime_directory.h"
#include "platform/base/user_account.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The address is zeroed first so that sun_path stays terminated; a path whose length equals
// sun_path's capacity is rejected, because its terminator would not fit.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A failure of the system call named by `what`, with its errno (describe() shows both).
Status systemFailure(const std::string& what) { return Status::fromErrno(errno, what); }

// Waits until `events` can be done on the descriptor, at most `timeoutMs` (-1: without limit): Ok,
// TimedOut, or Failed. A hang-up or an error counts as ready, so that the next call sees it.
Status waitFor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The end is fixed once, so a poll restarted after EINTR waits only for what is left, not the
    // whole time-out again.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    pollfd p{fd, events, 0};
    const int ready = retryOnEintr([&] {
        if (timeoutMs < 0) return ::poll(&p, 1, -1);
        // Rounded up, so 0.4 ms left becomes a 1 ms poll instead of a 0 ms poll that would return
        // before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        return ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    });
    if (ready < 0) return Status::failed(errno);
    if (ready == 0) return Status(StatusCode::TimedOut);
    if (p.revents & POLLNVAL) return Status::failed(EBADF);
    return {};
}

}  // namespace

LocalStream::~LocalStream() { close(); }

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
    if (this != &other) fd_ = std::move(other.fd_);
    return *this;
}

Status LocalStream::readAll(void* buffer, std::size_t length) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        const Result<std::size_t> n = readSome(p, length);
        if (!n) return n.status();
        p += *n;
        length -= *n;
    }
    return {};
}

Result<std::size_t> LocalStream::readSome(void* buffer, std::size_t length, int timeoutMs) {
    if (length == 0) return std::size_t{0};
    for (;;) {
        // MSG_DONTWAIT keeps this call from blocking whatever mode the descriptor is in, so all
        // waiting goes through waitFor and its time-out.
        const ssize_t n = retryOnEintr([&] { return ::recv(fd_.get(), buffer, length, MSG_DONTWAIT); });
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) return Status(StatusCode::Closed);
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Status::failed(errno);
        // Each wait gets the full timeoutMs again; a wake-up that still finds nothing to read
        // starts a new wait.
        if (const Status ready = waitFor(fd_.get(), POLLIN, timeoutMs); !ready) return ready;
    }
}

Status LocalStream::writeAll(const void* buffer, std::size_t length, int idleMs) {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE.
        const ssize_t n = retryOnEintr([&] { return ::send(fd_.get(), p, length, MSG_NOSIGNAL | MSG_DONTWAIT); });
        if (n > 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return Status(StatusCode::Closed);
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Status::failed(errno);
        // idleMs starts over after every send that moves bytes, so it bounds a stall, not the
        // whole transfer.
        if (Status ready = waitFor(fd_.get(), POLLOUT, idleMs); !ready) return ready;
    }
    return {};
}

std::size_t LocalStream::bytesWaiting() const {
    int waiting = 0;
    if (!fd_ || ::ioctl(fd_.get(), FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::size_t>(waiting);
}

void LocalStream::shutdown() {
    if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

void LocalStream::close() { fd_.reset(); }

namespace {

// The supplementary groups the peer held when it connected (SO_PEERGROUPS, Linux 4.13 and
// later): taken by the kernel at connect() like SO_PEERCRED, so they cannot have changed since
// and belong to that very process, which a read of /proc/<pid>/status could not promise.
// Nothing when the kernel does not offer them.
std::optional<std::vector<gid_t>> peerGroups(int fd) {
    std::vector<gid_t> groups(32);
    for (int attempt = 0; attempt < 4; ++attempt) {
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            return groups;
        }
        if (errno != ERANGE) return std::nullopt;
        // On ERANGE the kernel writes the size it needs into size: 40 groups give 160 bytes and a
        // vector of 41 entries for the next try.
        groups.resize(size / sizeof(gid_t) + 1);  // the size the kernel asked for
    }
    // Groups that still do not fit after four tries count as unknown, the same as a kernel without
    // SO_PEERGROUPS.
    return std::nullopt;
}

}  // namespace

Result<PeerCredentials> LocalStream::peerCredentials() const {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return Status::failed(errno);
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid, peerGroups(fd_.get())};
}

LocalListener::~LocalListener() {
    close();
    release();
}

Status LocalListener::open(const std::string& path, unsigned mode, GroupId group) {
    close();
    release();
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        return Status(StatusCode::InvalidArgument, 0, "socket path too long or empty: " + path);
    }
    struct stat st {};
    // lstat, so that a symbolic link at the path is reported as not being a socket instead of
    // being followed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return Status(StatusCode::AlreadyExists, 0, path + " exists and is not a socket");
        // A successful connect means a live server; the probe stream is a temporary and closes at
        // the end of this statement.
        if (connectLocal(path)) return Status(StatusCode::Busy, 0, path + " is served by another process");
        ::unlink(path.c_str());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return systemFailure("socket");
    // Mode and group are set between bind and listen: nobody can connect before listen.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return systemFailure("bind " + path);
    }
    int wake[2] = {-1, -1};
    // The steps run in order and stop at the first failure; uid -1 leaves the owner unchanged, and
    // the wake pipe is made last.
    if ((group != kProcessGroup && ::chown(path.c_str(), static_cast<uid_t>(-1), group) != 0) ||
        ::chmod(path.c_str(), mode) != 0 || ::listen(fd.get(), 16) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        // The errno is taken before unlink, which could overwrite it.
        Status failed = systemFailure("set up " + path);
        ::unlink(path.c_str());
        return failed;
    }
    wakeRead_.reset(wake[0]);
    wakeWrite_.reset(wake[1]);
    // Members are set only after every step succeeded, so a failed open leaves the listener closed
    // with no descriptors.
    fd_ = std::move(fd);
    path_ = path;
    closed_ = false;
    return {};
}

namespace {

// Whether an accept failed for want of descriptors or memory: the connection stays in the backlog
// and can be taken once some are free again.
bool outOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

LocalStream LocalListener::accept() {
    using Clock = std::chrono::steady_clock;
    // Grows 10, 20, 40, … 640 ms, then stays at 1000 ms while accept keeps failing for lack of
    // resources.
    int pauseMs = 0;  // after running out of resources: how long to wait before the next try
    for (;;) {
        if (!fd_ || closed_) return LocalStream();
        if (pauseMs > 0) {
            // Only the wake-up is watched: the connection waiting in the backlog would end the
            // pause at once.
            pollfd wake{wakeRead_.get(), POLLIN, 0};
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(pauseMs);
            const int woken = retryOnEintr([&] {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
                return ::poll(&wake, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
            });
            // A wake-up byte or a poll failure both end accept().
            if (woken != 0) return LocalStream();
        } else {
            pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
            if (retryOnEintr([&] { return ::poll(fds, 2, -1); }) < 0) return LocalStream();
            // The wake pipe is checked first, so close() wins even when a connection is pending.
            if (fds[1].revents != 0) return LocalStream();
            if (fds[0].revents & (POLLERR | POLLNVAL)) return LocalStream();
        }
        const int client = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return LocalStream(client);
        if (outOfResources(errno)) {
            pauseMs = std::min(pauseMs == 0 ? 10 : pauseMs * 2, 1000);
            continue;
        }
        pauseMs = 0;
        // A connection that went away before it was taken, or one already gone when accept4 ran,
        // leads back to poll; other errors end accept().
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) return LocalStream();
    }
}

void LocalListener::close() {
    // exchange makes close() idempotent: only the first caller unlinks the file and writes the
    // wake byte.
    if (!fd_ || closed_.exchange(true)) return;
    ::unlink(path_.c_str());
    ::shutdown(fd_.get(), SHUT_RDWR);
    const char byte = 1;
    // The byte is never read, so the pipe stays readable and every later poll in accept() returns
    // at once.
    retryOnEintr([&] { return ::write(wakeWrite_.get(), &byte, 1); });
}

void LocalListener::release() {
    fd_.reset();
    wakeRead_.reset();
    wakeWrite_.reset();
}

Result<LocalStream> connectLocal(const std::string& path) {
    sockaddr_un address{};
    // An empty or over-long path is reported as InvalidArgument carrying ENAMETOOLONG.
    if (!fillAddress(path, address)) return Status(StatusCode::InvalidArgument, ENAMETOOLONG);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Status::fromErrno(errno);
    if (retryOnEintr(
            [&] { return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address); }) != 0) {
        return Status::fromErrno(errno);
    }
    return LocalStream(fd.release());
}

bool peerMayUse(const PeerCredentials& peer, GroupId kitGroup) {
    if (peer.uid == 0 || peer.uid == ::geteuid() || peer.gid == kitGroup) return true;
    // Known supplementary groups decide alone; the group database is not consulted then.
    if (peer.groups) return std::find(peer.groups->begin(), peer.groups->end(), kitGroup) != peer.groups->end();
    const auto user = findUser(peer.uid);
    if (!user) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 entries are too few, getgrouplist returns -1 and stores the count it needs; the
    // second call uses that size.
    if (::getgrouplist(user->name.c_str(), user->gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->name.c_str(), user->gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), kitGroup) != groups.end();
}

std::string deviceSocketDirectory(const std::string& configured) {
    if (const char* overridden = std::getenv("VARNEL_USB_DIR"); overridden != nullptr && *overridden != '\0') {
        return overridden;
    }
    if (!configured.empty()) return configured;
    return std::string(kKitRuntimeDirectory) + "/usb";
}

Status makeSocketDirectory(const std::string& path, unsigned mode, GroupId group) {
    if (path.empty()) return Status(StatusCode::InvalidArgument, 0, "no socket directory");
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each turn takes one more path component: for "/a/b", partial becomes "/a" and then
        // "/a/b"; starting at pos + 1 skips a leading slash.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st {};
        // An existing directory is passed over, so its mode and group stay as they are.
        if (::stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return Status(StatusCode::AlreadyExists, 0, partial + " is not a directory");
            continue;
        }
        const bool last = pos == std::string::npos;
        // Parents get 0755 and the last component gets mode; EEXIST is accepted for a directory
        // made by someone else after the stat.
        if (::mkdir(partial.c_str(), last ? mode : 0755) != 0 && errno != EEXIST) {
            return systemFailure("mkdir " + partial);
        }
        if (last) {
            // Group and mode are set only on a directory created here; the chmod applies mode as
            // given, since mkdir's mode is reduced by the umask.
            if (group != kProcessGroup && ::chown(partial.c_str(), static_cast<uid_t>(-1), group) != 0) {
                return systemFailure("chown " + partial);
            }
            ::chmod(partial.c_str(), mode);
        }
    }
    return {};
}

}  // namespace platform
