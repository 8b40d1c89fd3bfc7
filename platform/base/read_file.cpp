#include "platform/base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

namespace platform {

Result<std::FILE*> openForReading(const std::string& path) {
    if (path.empty()) return Status::fromErrno(ENOENT);
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    UniqueFd fd(retryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd) return Status::fromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0) return Status::fromErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        return Status(StatusCode::InvalidArgument, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return Status::fromErrno(errno);
    std::FILE* file = ::fdopen(fd.get(), "rb");
    if (file == nullptr) return Status::fromErrno(errno);
    fd.release();  // the stream owns it now
    return file;
}

Result<std::size_t> readSome(std::FILE* file, void* data, std::size_t size) {
    errno = 0;
    const std::size_t got = std::fread(data, 1, size, file);
    if (got < size && std::ferror(file)) return Status::failed(errno != 0 ? errno : EIO, "read failed");
    return got;
}

Result<std::string> readWholeFile(const std::string& path, std::size_t limit) {
    Result<std::FILE*> opened = openForReading(path);
    if (!opened) return opened.status();
    std::FILE* file = *opened;
    std::string bytes;
    // The string is sized for the file as it is now (a file that grows meanwhile is still read to
    // its end), so that a large file is not copied again and again as the string grows.
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), limit) + 1);
    char chunk[65536];
    for (;;) {
        Result<std::size_t> got = readSome(file, chunk, sizeof chunk);
        if (!got) {
            std::fclose(file);
            return got.status();
        }
        if (*got > limit - bytes.size()) {
            std::fclose(file);
            return Status(StatusCode::TooLong);
        }
        bytes.append(chunk, *got);
        if (*got < sizeof chunk) break;
    }
    std::fclose(file);
    return bytes;
}

}  // namespace platform
