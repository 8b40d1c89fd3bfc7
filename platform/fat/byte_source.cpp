/*
 * Reads a volume's bytes from a file or block device by position, or from a byte vector held in
 * memory. open takes a regular file's size from fstat and a block device's size from the
 * BLKGETSIZE64 ioctl, and refuses any other kind of file. Both readAt forms fill the whole buffer
 * or fail, and a source too short for the request reports Malformed.
 */
#include "platform/fat/byte_source.h"

#include "platform/base/eintr.h"
#include "platform/base/error_text.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform::fat {

Result<std::unique_ptr<FileByteSource>> FileByteSource::open(const std::string& path) {
    UniqueFd fd(retryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd) {
        // errno is saved first because errorText might change it.
        const int error = errno;
        return Status::fromErrno(error, path + ": " + errorText(error));
    }
    struct stat st {};
    uint64_t size = 0;
    // When fstat or the ioctl fails, open still succeeds with size 0, the header's "unknown".
    if (::fstat(fd.get(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            size = static_cast<uint64_t>(st.st_size);
        } else if (S_ISBLK(st.st_mode)) {
            uint64_t bytes = 0;
            if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0) size = bytes;
        } else {
            return Status(StatusCode::InvalidArgument, 0, path + ": not a file or block device");
        }
    }
    return std::unique_ptr<FileByteSource>(new FileByteSource(std::move(fd), size));
}

Status FileByteSource::readAt(uint64_t position, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        // pread takes a signed off_t, so a larger position is refused here instead of turning
        // negative.
        if (position > static_cast<uint64_t>(INT64_MAX)) return Status(StatusCode::InvalidArgument, EINVAL);
        const ssize_t got = retryOnEintr([&] { return ::pread(fd_.get(), out, length, static_cast<off_t>(position)); });
        if (got < 0) return Status::failed(errno);
        // A zero return is end of file before the buffer is full: reading 512 bytes at 1000 from a
        // 1200-byte file gets 200 bytes, then 0, and so returns Malformed.
        if (got == 0) return Status(StatusCode::Malformed, 0, "the source ends early");
        out += got;
        position += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return {};
}

Status MemoryByteSource::readAt(uint64_t position, void* buffer, size_t length) {
    // Subtracting instead of adding cannot overflow: with 100 bytes, position 90 and length 20, 20
    // > 10 fails; position 100 with length 0 passes.
    if (position > bytes_.size() || length > bytes_.size() - position) {
        return Status(StatusCode::Malformed, 0, "the source ends early");
    }
    // Zero length skips memcpy, so an empty vector's data pointer is never passed to it.
    if (length) std::memcpy(buffer, bytes_.data() + position, length);
    return {};
}

}  // namespace platform::fat
