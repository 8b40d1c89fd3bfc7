#include "platform/tmpfile/atomic_replace.h"

#include "platform/base/eintr.h"
#include "platform/base/read_file.h"
#include "platform/base/unique_fd.h"
#include "platform/base/write_file.h"
#include "platform/tmpfile/path_parts.h"
#include "platform/tmpfile/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

namespace {

// The piece a copy moves at a time.
constexpr std::size_t kCopyChunkBytes = 1 << 16;

mode_t currentUmask() {
    // Read without changing it (umask(2) can only read by setting, which races with other threads).
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A failed step of a replacement ("create", "write", "flush", "rename" or "directory sync"): the
// message opens with the step's name; code and errno are the failure's own.
Status failedStep(const char* step, const std::string& destination, int error) {
    return Status::fromErrno(error, std::string(step) + " failed while replacing " + destination);
}

// The replacement itself: `write` fills the temporary file and answers 0, or the errno of its
// failure.
Status replaceWith(const std::string& destination, const std::function<int(std::FILE*)>& write,
                   const ReplaceOptions& options) {
    // Only a regular file is replaced (or a link, which gives way to the new file): a directory,
    // a FIFO or a device node at the destination stays as it is.
    if (Status standing = checkDestination(destination, LinkAtDestination::Replaced); !standing) return standing;
    auto temp = options.tempPrefix.empty() ? TempFile::createBeside(destination)
                                           : TempFile::createBeside(destination, options.tempPrefix);
    if (!temp) {
        const Status& cause = temp.status();
        return Status(cause.code(), cause.errorNumber(), "create failed while replacing " + destination);
    }

    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (options.mode) {
        mode = static_cast<mode_t>(*options.mode & 07777);
    } else if (::lstat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;  // a link's target lends the new file nothing
    }
    if (::fchmod(temp->fd(), mode) != 0) return failedStep("create", destination, errno);

    UniqueFd streamFd(::dup(temp->fd()));
    std::FILE* stream = streamFd ? ::fdopen(streamFd.get(), "wb") : nullptr;
    if (!stream) return failedStep("create", destination, errno);
    streamFd.release();  // the stream owns it now

    // From here on a failure removes the temporary file (temp does) and leaves the destination
    // untouched; the stream is closed whatever happens.
    errno = 0;
    if (const int failure = write(stream); failure != 0) {
        std::fclose(stream);
        return failedStep("write", destination, failure);
    }
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        const int failure = errno != 0 ? errno : EIO;
        std::fclose(stream);
        return failedStep("flush", destination, failure);
    }
    if (std::fclose(stream) != 0) return failedStep("flush", destination, errno);
    if (retryOnEintr([&] { return ::fsync(temp->fd()); }) != 0) return failedStep("flush", destination, errno);
    // Looked at again right before the rename: what was put there meanwhile is not replaced either.
    if (Status standing = checkDestination(destination, LinkAtDestination::Replaced); !standing) return standing;
    if (::rename(temp->path().c_str(), destination.c_str()) != 0) return failedStep("rename", destination, errno);
    temp->keep();  // renamed: it is the destination now
    temp->closeDescriptor();

    // Make the rename itself durable. A directory this user cannot open, or a file system that
    // cannot sync a directory (EINVAL), leaves the new file in place all the same: that is no
    // failure of the replacement. An error of the sync itself is: the new file is in place, but a
    // power cut may still undo the rename.
    const std::string directoryPath = directoryOf(destination);
    UniqueFd directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory && retryOnEintr([&] { return ::fsync(directory.get()); }) != 0 && errno != EINVAL) {
        const int error = errno;
        return Status::fromErrno(error, "directory sync failed after replacing " + destination +
                                            ": the new file is in place, but a power cut may undo the rename");
    }
    return {};
}

}  // namespace

Status atomicReplace(const std::string& destination, const std::function<bool(std::FILE*)>& write,
                     const ReplaceOptions& options) {
    return replaceWith(
        destination, [&](std::FILE* stream) { return write(stream) ? 0 : EIO; }, options);
}

Status atomicCopy(const std::string& source, const std::string& destination, const ReplaceOptions& options) {
    Result<std::FILE*> opened = openForReading(source);
    if (!opened) return opened.status();
    std::FILE* from = *opened;
    ReplaceOptions copyOptions = options;
    struct stat st {};
    if (!copyOptions.mode && ::fstat(::fileno(from), &st) == 0) copyOptions.mode = st.st_mode & 0777;
    Status copied = replaceWith(
        destination,
        [from](std::FILE* to) {
            std::vector<char> chunk(kCopyChunkBytes);
            for (;;) {
                Result<std::size_t> got = readSome(from, chunk.data(), chunk.size());
                if (!got) return got.status().errorNumber() != 0 ? got.status().errorNumber() : EIO;
                errno = 0;
                if (*got != 0 && std::fwrite(chunk.data(), 1, *got, to) != *got) return errno != 0 ? errno : EIO;
                if (*got < chunk.size()) return 0;
            }
        },
        copyOptions);
    std::fclose(from);
    return copied;
}

Status atomicReplace(const std::string& destination, std::string_view contents, const ReplaceOptions& options) {
    return atomicReplace(
        destination,
        [contents](std::FILE* stream) {
            return contents.empty() || std::fwrite(contents.data(), 1, contents.size(), stream) == contents.size();
        },
        options);
}

}  // namespace platform
