#include "platform/fat/byte_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform::fat {

std::unique_ptr<FileByteSource> FileByteSource::Open(const std::string& path, std::string* error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    uint64_t size = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            size = static_cast<uint64_t>(st.st_size);
        } else if (S_ISBLK(st.st_mode)) {
            uint64_t bytes = 0;
            if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = bytes;
        } else {
            if (error) *error = path + ": not a file or block device";
            ::close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<FileByteSource>(new FileByteSource(fd, size));
}

FileByteSource::~FileByteSource() { ::close(fd_); }

bool FileByteSource::ReadAt(uint64_t position, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        if (position > static_cast<uint64_t>(INT64_MAX)) return false;
        ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        position += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool MemoryByteSource::ReadAt(uint64_t position, void* buffer, size_t length) {
    if (position > bytes_.size() || length > bytes_.size() - position) return false;
    if (length) std::memcpy(buffer, bytes_.data() + position, length);
    return true;
}

}  // namespace platform::fat
