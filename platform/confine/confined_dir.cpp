#include "platform/confine/confined_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace platform::confine {

namespace {

int open_retrying(int dir_fd, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir_fd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Splits a name at '/' into its components, skipping empty and "." components.
std::vector<std::string> components(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool name_is_confinable(const std::string& name) {
    if (name.empty() || name[0] == '/') {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    for (const std::string& part : components(name)) {
        if (part == "..") {
            return false;
        }
    }
    return !components(name).empty();
}

ConfinedDir::~ConfinedDir() {
    if (root_fd_ >= 0) {
        ::close(root_fd_);
    }
}

bool ConfinedDir::open(const std::string& directory) {
    int fd = open_retrying(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (root_fd_ >= 0) {
        ::close(root_fd_);
    }
    root_fd_ = fd;
    return true;
}

std::FILE* ConfinedDir::open_for_write(const std::string& name, WriteMode mode) const {
    if (root_fd_ < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (!name_is_confinable(name)) {
        errno = EINVAL;
        return nullptr;
    }
    std::vector<std::string> parts = components(name);
    // A name that ends in '/' names a directory, never a file.
    if (name.back() == '/') {
        errno = EISDIR;
        return nullptr;
    }
    int dir_fd = root_fd_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = open_retrying(dir_fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        if (dir_fd != root_fd_) {
            ::close(dir_fd);
        }
        if (next < 0) {
            errno = saved;
            return nullptr;
        }
        dir_fd = next;
    }
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode == WriteMode::Append) {
        flags |= O_APPEND;
    }
    int fd = open_retrying(dir_fd, parts.back().c_str(), flags, 0666);
    int saved = errno;
    if (dir_fd != root_fd_) {
        ::close(dir_fd);
    }
    if (fd < 0) {
        errno = saved;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
        saved = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0 ||
        (mode == WriteMode::Truncate && ::ftruncate(fd, 0) < 0)) {
        saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode == WriteMode::Append ? "ab" : "wb");
    if (file == nullptr) {
        saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

bool modification_time(std::FILE* file, std::time_t* mtime) {
    *mtime = 0;
    struct stat st {};
    if (file == nullptr || ::fstat(::fileno(file), &st) < 0) {
        return false;
    }
    *mtime = st.st_mtime;
    return true;
}

}  // namespace platform::confine
