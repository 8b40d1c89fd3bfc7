#include "platform/events/named_event.h"

#include "platform/base/eintr.h"
#include "platform/base/runtime_directory.h"
#include "platform/events/kit_group.h"
#include "platform/settings/system_root.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const std::string kDefaultDirectory = std::string(kKitRuntimeDirectory) + "/events";
constexpr const char* kLockFileName = ".lock";
constexpr std::size_t kMaxNameLength = 200;

Status fail(int err) {
    switch (err) {
        case ENOENT: return Status(StatusCode::NotFound, err);
        case EACCES:
        case EPERM: return Status(StatusCode::AccessDenied, err);
        case ETIMEDOUT: return Status(StatusCode::TimedOut, err);
        default: return Status::failed(err);
    }
}

Status badName() { return Status(StatusCode::InvalidArgument, EINVAL); }

bool validName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\0') return false;
    }
    return true;
}

std::string directoryPath() {
    // Another system's events are its own, whatever the override says.
    if (!systemRoot().empty()) return underSystemRoot(kDefaultDirectory);
    // secure_getenv gives nothing in a set-uid or set-gid program.
    const char* env = secure_getenv("VARNEL_EVENTS_DIR");
    if (env != nullptr && *env != '\0') return env;
    return kDefaultDirectory;
}

int retryFlock(int fd, int op) {
    return retryOnEintr([&] { return ::flock(fd, op); });
}

long long nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The moment a call gives up waiting for locks, counted from its start.
long long lockDeadline() { return nowMs() + kEventLockWaitMs; }

// Takes the lock `op` (LOCK_EX or LOCK_SH) without ever blocking: tried again after short pauses
// until `deadline`. 0, ETIMEDOUT when the lock stayed held, or the errno of the failure.
int lockBefore(int fd, int op, long long deadline) {
    long long pauseMs = 1;
    for (;;) {
        if (retryFlock(fd, op | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK) return errno;
        const long long left = deadline - nowMs();
        if (left <= 0) return ETIMEDOUT;
        const long long pause = std::min(pauseMs, left);
        timespec ts{static_cast<time_t>(pause / 1000), static_cast<long>(pause % 1000) * 1000000};
        ::nanosleep(&ts, nullptr);  // an interruption only shortens the pause
        pauseMs = std::min(pauseMs * 2, 10LL);
    }
}

// Gives a node we made the kit group and the mode asked for (umask does not apply).
void applyOwnership(int fd, mode_t mode) {
    const gid_t gid = kitGroupId();
    if (::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        // Not a member of the kit group: the node keeps the group it was given.
    }
    ::fchmod(fd, mode);
}

// Makes the events directory when missing (its parent too) and checks that it is a directory
// that others cannot write. Returns 0 or an errno.
int prepareDirectory(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        const auto slash = dir.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            const std::string parent = dir.substr(0, slash);
            if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return errno;
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        const UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!dfd) return errno;
        // Group members create and remove events; the sticky bit keeps them to their own nodes
        // and set-group-id hands the directory's group to every new node.
        applyOwnership(dfd.get(), 03770);
        if (::lstat(dir.c_str(), &st) != 0) return errno;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if ((st.st_mode & S_IWOTH) != 0) return EPERM;
    return 0;
}

// The exclusive lock on the directory's lock file, held while an event is made, opened, set,
// reset or closed; waited for until `deadline` at most.
class DirectoryLock {
public:
    DirectoryLock(const std::string& dir, long long deadline) {
        const std::string path = dir + "/" + kLockFileName;
        fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660));
        if (!fd_ && errno == EACCES) fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd_.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0660) {
            applyOwnership(fd_.get(), 0660);
        }
        if (const int err = lockBefore(fd_.get(), LOCK_EX, deadline); err != 0) {
            error_ = err;
            fd_.reset();
        }
    }
    // Closing the descriptor releases the lock.
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return fd_.valid(); }
    int error() const { return error_; }

private:
    UniqueFd fd_;
    int error_ = 0;
};

enum class Probe { Live, Stale, NotFifo, Held };

// Whether any other handle holds the event: nobody holds its shared lock when ours (exclusive,
// non-blocking) is granted. Must run under the directory lock. On Live the descriptor ends up
// holding the shared lock; on Stale it holds the exclusive one. Held: another process kept an
// exclusive lock on the node until `deadline` (no handle of ours ever does that for long).
Probe probeAndShare(int fd, long long deadline) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return Probe::NotFifo;
    if (retryFlock(fd, LOCK_EX | LOCK_NB) == 0) return Probe::Stale;
    if (lockBefore(fd, LOCK_SH, deadline) != 0) return Probe::Held;
    return Probe::Live;
}

void drain(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

int openNode(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW); }

bool sameNode(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    return ::lstat(path.c_str(), &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

NamedEvent::~NamedEvent() { close(); }

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : fd_(std::move(other.fd_)), name_(std::move(other.name_)), directory_(std::move(other.directory_)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        directory_ = std::move(other.directory_);
    }
    return *this;
}

Status NamedEvent::create(std::string_view name, NamedEvent& out, bool* existed, EventAccess access) {
    out.close();
    if (!validName(name)) return badName();
    const std::string dir = directoryPath();
    if (int err = prepareDirectory(dir); err != 0) return fail(err);
    const long long deadline = lockDeadline();
    DirectoryLock lock(dir, deadline);
    if (!lock.held()) return fail(lock.error());

    const std::string path = dir + "/" + std::string(name);
    bool found = false;
    UniqueFd fd(openNode(path));
    if (fd) {
        switch (probeAndShare(fd.get(), deadline)) {
            case Probe::NotFifo: return fail(EEXIST);
            case Probe::Held: return fail(ETIMEDOUT);
            case Probe::Live: found = true; break;
            case Probe::Stale:
                // Left behind by a holder that died: make a fresh node of our own. Where the
                // directory does not let us remove it (another user's node in the sticky
                // directory), the old node serves (a pipe without holders holds nothing), given
                // the mode asked for when it is ours. An owner-only event is never made on another
                // user's node: its owner could still open and set it.
                if (::unlink(path.c_str()) == 0) {
                    fd.reset();
                } else {
                    struct stat st {};
                    const bool ours = ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid();
                    if (!ours && access == EventAccess::OwnerOnly) return fail(EEXIST);
                    drain(fd.get());
                    if (ours) applyOwnership(fd.get(), access == EventAccess::OwnerOnly ? 0600 : 0660);
                    // Turning the exclusive lock into a shared one lets go of it for a moment.
                    if (lockBefore(fd.get(), LOCK_SH, deadline) != 0) return fail(ETIMEDOUT);
                }
                break;
        }
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    if (!fd) {
        const mode_t mode = access == EventAccess::OwnerOnly ? 0600 : 0660;
        if (::mkfifo(path.c_str(), 0600) != 0) return fail(errno);
        fd.reset(openNode(path));
        if (!fd) {
            const int err = errno;
            ::unlink(path.c_str());
            return fail(err);
        }
        // Shared before the group may open it, so that no other user can lock the node first.
        if (const int err = lockBefore(fd.get(), LOCK_SH, deadline); err != 0) {
            ::unlink(path.c_str());
            return fail(err);
        }
        applyOwnership(fd.get(), mode);
    }

    out.fd_ = std::move(fd);
    out.name_ = std::string(name);
    out.directory_ = dir;
    if (existed != nullptr) *existed = found;
    return {};
}

Status NamedEvent::open(std::string_view name, NamedEvent& out) {
    out.close();
    if (!validName(name)) return badName();
    const std::string dir = directoryPath();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(errno == ENOTDIR ? ENOENT : errno);
    const long long deadline = lockDeadline();
    DirectoryLock lock(dir, deadline);
    if (!lock.held()) return fail(lock.error());

    const std::string path = dir + "/" + std::string(name);
    UniqueFd fd(openNode(path));
    if (!fd) return fail(errno);
    switch (probeAndShare(fd.get(), deadline)) {
        case Probe::NotFifo: return fail(ENOENT);
        case Probe::Held: return fail(ETIMEDOUT);
        case Probe::Stale: ::unlink(path.c_str()); return fail(ENOENT);
        case Probe::Live: break;
    }
    out.fd_ = std::move(fd);
    out.name_ = std::string(name);
    out.directory_ = dir;
    return {};
}

Status NamedEvent::set() {
    if (!fd_) return fail(EBADF);
    DirectoryLock lock(directory_, lockDeadline());
    if (!lock.held()) return fail(lock.error());
    int pending = 0;
    if (::ioctl(fd_.get(), FIONREAD, &pending) != 0) return fail(errno);
    if (pending == 0) {
        const char one = 1;
        const ssize_t n = retryOnEintr([&] { return ::write(fd_.get(), &one, 1); });
        if (n != 1) return fail(n < 0 ? errno : EIO);
    }
    return {};
}

Status NamedEvent::reset() {
    if (!fd_) return fail(EBADF);
    DirectoryLock lock(directory_, lockDeadline());
    if (!lock.held()) return fail(lock.error());
    drain(fd_.get());
    return {};
}

void NamedEvent::close() {
    if (!fd_) return;
    {
        DirectoryLock lock(directory_, lockDeadline());
        // Last holder (nobody else shares the lock): the name goes with the event. Without the
        // directory lock (the directory was removed) the descriptor is closed all the same and a
        // node left behind reads as stale.
        if (lock.held() && retryFlock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            const std::string path = directory_ + "/" + name_;
            if (sameNode(path, fd_.get())) ::unlink(path.c_str());
        }
        fd_.reset();
    }
    name_.clear();
    directory_.clear();
}

Result<int> waitAnyFor(std::span<NamedEvent* const> events, int timeoutMs) {
    if (events.empty()) return Status(StatusCode::InvalidArgument, EINVAL);
    std::vector<pollfd> fds(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] == nullptr || !events[i]->isOpen()) return Status::failed(EBADF);
        fds[i] = pollfd{events[i]->descriptor(), POLLIN, 0};
    }
    const long long deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : 0;
    for (;;) {
        // Take the lowest signalled event; a read that finds nothing lost the byte to another
        // waiter (or a reset), which only means waiting on.
        for (std::size_t i = 0; i < fds.size(); ++i) {
            char byte;
            const ssize_t n = ::read(fds[i].fd, &byte, 1);
            if (n == 1) return static_cast<int>(i);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return Status::failed(errno);
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const long long left = deadline - nowMs();
            if (left <= 0) return Status(StatusCode::TimedOut);
            wait = static_cast<int>(left);
        }
        const int rc = ::poll(fds.data(), fds.size(), wait);
        if (rc < 0 && errno != EINTR) return Status::failed(errno);
        for (const pollfd& p : fds) {
            if ((p.revents & POLLNVAL) != 0) return Status::failed(EBADF);
        }
    }
}

Result<int> waitAny(std::span<NamedEvent* const> events) { return waitAnyFor(events, -1); }

std::string eventsDirectory() {
    std::string dir = directoryPath();
    prepareDirectory(dir);
    return dir;
}

}  // namespace platform
