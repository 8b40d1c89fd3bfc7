/*
 * Applies the destination rule for writers. checkDestination inspects the name without following
 * its last component. openDestination runs that check, opens non-blocking with flags chosen by
 * WriteMode, and checks the opened file's type and link count again before making it blocking and
 * cutting it. openForWriting wraps the result in a stdio stream, and closeOverwritten finishes
 * WriteMode::Overwrite by cutting the file at the stream's position.
 */
#include "platform/base/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/eintr.h"

namespace platform {

namespace {

// The refusal of something that is not a regular file, as checkDestination gives it.
Status notARegularFile(mode_t mode) {
    return Status(StatusCode::InvalidArgument, S_ISDIR(mode) ? EISDIR : EINVAL, "not a regular file");
}

}  // namespace

Status checkDestination(int directoryFd, const std::string& name, LinkAtDestination link) {
    // An empty name is reported as missing before any lookup is made.
    if (name.empty()) return Status::fromErrno(ENOENT);
    struct stat st {};
    if (::fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing at the name is an accepted case, because the writer will create the file.
        return errno == ENOENT ? Status() : Status::fromErrno(errno);
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) {
        if (link == LinkAtDestination::Replaced) return {};
        return Status(StatusCode::InvalidArgument, ELOOP, "a symbolic link");
    }
    return notARegularFile(st.st_mode);
}

Status checkDestination(const std::string& path, LinkAtDestination link) {
    return checkDestination(AT_FDCWD, path, link);
}

Result<UniqueFd> openDestination(int directoryFd, const std::string& name, WriteMode mode, OtherNames otherNames) {
    // Links are always refused here; what passes may still change before the open, which is why
    // the opened file is checked again.
    if (Status standing = checkDestination(directoryFd, name, LinkAtDestination::Refused); !standing) return standing;
    // Not blocking: what stands there may have been swapped for a FIFO since the check.
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // For example, Overwrite gets O_CREAT only, so an existing file keeps its size until
    // closeOverwritten cuts it, while InPlace gets no O_CREAT, so a missing file gives ENOENT.
    if (mode != WriteMode::InPlace) flags |= O_CREAT;
    if (mode == WriteMode::Append) flags |= O_APPEND;
    if (mode == WriteMode::Create) flags |= O_EXCL;
    // O_NOFOLLOW makes a link placed at the name since the check fail the open rather than be
    // followed.
    UniqueFd fd(retryOnEintr([&] { return ::openat(directoryFd, name.c_str(), flags, 0666); }));
    if (!fd) return Status::fromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Status::fromErrno(errno);
    if (!S_ISREG(st.st_mode)) return notARegularFile(st.st_mode);
    // The link count comes from the opened file, so a hard link made after the check is still
    // seen.
    if (otherNames == OtherNames::Refused && st.st_nlink > 1) {
        return Status(StatusCode::Failed, EMLINK, "the file has other names");
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    // Blocking is restored only once the descriptor is known to be a regular file.
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return Status::fromErrno(errno);
    // The cut comes only after the type and link checks pass, and is skipped for an already empty
    // file, so a refused file is never cut.
    if (mode == WriteMode::Truncate && st.st_size != 0 && retryOnEintr([&] { return ::ftruncate(fd.get(), 0); }) != 0) {
        return Status::fromErrno(errno);
    }
    return fd;
}

Result<std::FILE*> openForWriting(const std::string& path, WriteMode mode) {
    Result<UniqueFd> fd = openDestination(AT_FDCWD, path, mode);
    if (!fd) return fd.status();
    // For Truncate, InPlace, Create and Overwrite, fdopen's "wb" does not truncate the already
    // open descriptor.
    std::FILE* file = ::fdopen(fd->get(), mode == WriteMode::Append ? "ab" : "wb");
    if (file == nullptr) return Status::fromErrno(errno);
    // When fdopen fails, fd still owns the descriptor, so its destructor closes it.
    fd->release();  // the stream owns it now
    return file;
}

Status closeOverwritten(std::FILE* file) {
    // The first failure is kept: later steps still run but record their errno only while status is
    // still ok.
    Status status;
    if (std::fflush(file) != 0) status = Status::fromErrno(errno);
    const int fd = ::fileno(file);
    // After the flush, the offset is where the writing ended; writing 100 bytes over a 4096-byte
    // file gives end 100, and the file is cut to 100.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end < 0 || ::fstat(fd, &st) != 0) {
        if (status) status = Status::fromErrno(errno);
    } else if (st.st_size > end && retryOnEintr([&] { return ::ftruncate(fd, end); }) != 0 && status) {
        status = Status::fromErrno(errno);
    }
    // fclose runs whatever failed before, so the stream and its descriptor are always released.
    if (std::fclose(file) != 0 && status) status = Status::fromErrno(errno);
    return status;
}

}  // namespace platform
