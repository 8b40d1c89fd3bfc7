/*
 * Opens lock files, takes and gives back their flock lock, and reads owners: openLockFile comes
 * first, and lockExclusive and unlock then work on its descriptor.
 */
#include "platform/base/file_lock.h"

#include "platform/base/eintr.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>

namespace platform {

Result<LockFile> openLockFile(const std::string& path, unsigned mode) {
    LockFile lock;
    // O_NOFOLLOW refuses a link at `path`; O_NONBLOCK keeps the open from waiting on a FIFO.
    lock.fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
    if (!lock.fd) return Status::fromErrno(errno, "cannot open " + path);
    struct stat st {};
    if (::fstat(lock.fd.get(), &st) != 0) return Status::fromErrno(errno, "cannot look at " + path);
    if (!S_ISREG(st.st_mode)) return Status(StatusCode::Failed, EINVAL, path + " is no regular file");
    lock.owner = st.st_uid;
    // 07777 keeps the setuid, setgid and sticky bits along with the permission bits.
    lock.permissions = st.st_mode & 07777;
    return lock;
}

Status lockExclusive(const UniqueFd& fd, const std::string& path) {
    // A blocking flock can be interrupted by a signal before it gets the lock, hence the retry.
    if (retryOnEintr([&] { return ::flock(fd.get(), LOCK_EX); }) != 0) {
        return Status::fromErrno(errno, "cannot lock " + path);
    }
    return {};
}

void unlock(const UniqueFd& fd) { ::flock(fd.get(), LOCK_UN); }

Result<uid_t> ownerOf(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link at `path` reports its target's owner.
    if (::stat(path.c_str(), &st) != 0) return Status::fromErrno(errno, "cannot look at " + path);
    return st.st_uid;
}

}  // namespace platform
