/*
 * Unix-domain stream sockets for the USB device service. LocalListener binds a path, restricts it
 * by mode and group, and hands out LocalStream connections from accept(); connectLocal opens the
 * client side, and peerMayUse judges a connected peer's credentials against a group. A self-pipe
 * lets close() on one thread wake an accept() blocked in poll on another, while the descriptors
 * themselves stay open until release(); the destructor calls close() then release().
 * deviceSocketDirectory chooses where the sockets live and makeSocketDirectory creates that
 * directory.
 */
#include "platform/usb/device_socket.h"

#include "platform/base/runtime_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The path must leave room for its terminator in sun_path, so a path exactly sizeof sun_path long
// is rejected, as is an empty one; the zeroed address keeps unused bytes zero.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// errno is read here, so this must be called before any other call can change it.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

LocalStream::~LocalStream() { close(); }

// The stream's own descriptor is closed before it takes the other's, and the source is left at -1
// so its destructor closes nothing.
LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// recv may return fewer bytes than asked, so the loop continues until length is filled; end of
// stream (0) or an error other than EINTR before that returns false with part of the buffer
// written.
bool LocalStream::readAll(void* buffer, std::size_t length) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::recv(fd_, p, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool LocalStream::writeAll(const void* buffer, std::size_t length) {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        // MSG_NOSIGNAL makes a write to a peer that has gone fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void LocalStream::shutdown() {
    // The descriptor stays open; only traffic in both directions is stopped, which ends a recv
    // blocked in another thread.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void LocalStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LocalStream::peerCredentials(PeerCredentials& out) const {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED reports the process, user and group of the peer as recorded when the connection
    // was made.
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    out.pid = credentials.pid;
    out.uid = credentials.uid;
    out.gid = credentials.gid;
    return true;
}

LocalListener::~LocalListener() {
    close();
    release();
}

bool LocalListener::open(const std::string& path, unsigned mode, gid_t group, std::string& error) {
    // Any earlier socket is closed and its descriptors freed, so open() can be called again on the
    // same listener.
    close();
    release();
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        error = "socket path too long or empty: " + path;
        return false;
    }
    struct stat st {};
    // An existing socket file is removed only when a test connection to it fails; a regular file
    // or directory at the path, or a socket another process answers, is left alone and reported.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        LocalStream probe = connectLocal(path);
        if (probe.valid()) {
            error = path + " is served by another process";
            return false;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText("socket");
        return false;
    }
    // Mode and group are set between bind and listen: nobody can connect before listen.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errnoText(("bind " + path).c_str());
        ::close(fd);
        return false;
    }
    // A group of (gid_t)-1 keeps the file's group; any failure from here on closes the socket and
    // removes the file it created.
    if ((group != static_cast<gid_t>(-1) && ::chown(path.c_str(), static_cast<uid_t>(-1), group) != 0) ||
        ::chmod(path.c_str(), mode) != 0 || ::listen(fd, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error = errnoText(("set up " + path).c_str());
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    fd_ = fd;
    path_ = path;
    closed_ = false;
    return true;
}

LocalStream LocalListener::accept() {
    for (;;) {
        if (fd_ < 0 || closed_) return LocalStream();
        // The second entry is the read end of the wake pipe; close() writes to it to end this
        // wait.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return LocalStream();
        }
        // A wake byte is never read back, so once close() has written it every later poll returns
        // at once; closed_ is also checked first.
        if (fds[1].revents != 0) return LocalStream();
        if (fds[0].revents & (POLLERR | POLLNVAL)) return LocalStream();
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return LocalStream(client);
        // EINTR, ECONNABORTED (a client that gave up while queued) and EAGAIN try again; any other
        // error ends accepting.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) return LocalStream();
    }
}

void LocalListener::close() {
    // exchange makes close() run its body once even when called from several threads or again from
    // the destructor.
    if (fd_ < 0 || closed_.exchange(true)) return;
    ::unlink(path_.c_str());
    ::shutdown(fd_, SHUT_RDWR);
    const char byte = 1;
    // The descriptors are not closed here, so an accept() still running on another thread never
    // polls a closed or reused number; release() closes them.
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void LocalListener::release() {
    // This must run only after no accept() is left using fd_ or the wake pipe.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

LocalStream connectLocal(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        // An empty or too-long path is reported as ENAMETOOLONG through errno.
        errno = ENAMETOOLONG;
        return LocalStream();
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return LocalStream();
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno from connect is kept across close() so callers can tell a missing server (for
        // example ENOENT or ECONNREFUSED) from other failures.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return LocalStream();
    }
    return LocalStream(fd);
}

bool peerMayUse(const PeerCredentials& peer, gid_t kitGroup) {
    // Root, the service's own effective user and a primary group equal to kitGroup are let in
    // without a user lookup.
    if (peer.uid == 0 || peer.uid == ::geteuid() || peer.gid == kitGroup) return true;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* user = nullptr;
    // A lookup failure, including a record larger than the 16 KiB buffer, or an unknown user
    // denies access.
    if (::getpwuid_r(peer.uid, &pw, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 slots are too few, getgrouplist returns -1 and sets count to the number needed, so
    // the second call uses a vector of that size.
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    for (gid_t g : groups) {
        if (g == kitGroup) return true;
    }
    return false;
}

std::string deviceSocketDirectory(const std::string& configured) {
    // A non-empty environment setting wins over the configured directory, and that over the
    // runtime directory's "usb" subdirectory.
    if (const char* overridden = std::getenv("VARNEL_USB_DIR"); overridden != nullptr && *overridden != '\0') {
        return overridden;
    }
    if (!configured.empty()) return configured;
    return std::string(kKitRuntimeDirectory) + "/usb";
}

bool makeSocketDirectory(const std::string& path, unsigned mode, gid_t group, std::string& error) {
    if (path.empty()) {
        error = "no socket directory";
        return false;
    }
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading '/', so "/run/kit/usb" is visited as "/run",
        // "/run/kit" and then the whole path when find returns npos.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st {};
        if (::stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = partial + " is not a directory";
                return false;
            }
            // Existing directories, the last one included, keep their mode and group; only a
            // directory created here gets them.
            continue;
        }
        const bool last = pos == std::string::npos;
        // Intermediate directories get 0755 and the last one gets mode; EEXIST is tolerated when
        // another process created the directory in between.
        if (::mkdir(partial.c_str(), last ? mode : 0755) != 0 && errno != EEXIST) {
            error = errnoText(("mkdir " + partial).c_str());
            return false;
        }
        if (last) {
            if (group != static_cast<gid_t>(-1)) {
                if (::chown(partial.c_str(), static_cast<uid_t>(-1), group) != 0) {
                    error = errnoText(("chown " + partial).c_str());
                    return false;
                }
            }
            ::chmod(partial.c_str(), mode);
        }
    }
    return true;
}

}  // namespace platform
