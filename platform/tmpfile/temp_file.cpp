#include "platform/tmpfile/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Longest part of a destination's file name kept in the name of a temporary file beside it: with
// the dot before, the dot after and the six unique characters it stays below the usual 255.
constexpr std::size_t kMaxBesideNameBytes = 200;

void setError(int* error, int value) {
    if (error) *error = value;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

}  // namespace

std::string tempDirectory() {
    for (const char* name : {"TMPDIR", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/tmp";
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_), keep_(other.keep_) {
    other.path_.clear();
    other.fd_ = -1;
    other.keep_ = false;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        if (!keep_)
            remove();
        else
            closeDescriptor();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        keep_ = other.keep_;
        other.path_.clear();
        other.fd_ = -1;
        other.keep_ = false;
    }
    return *this;
}

TempFile::~TempFile() {
    if (keep_)
        closeDescriptor();
    else
        remove();
}

void TempFile::closeDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TempFile::remove() {
    closeDescriptor();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::optional<TempFile> TempFile::createIn(const std::string& directory, std::string_view prefix, int* error) {
    if (prefix.find('/') != std::string_view::npos || directory.empty()) {
        setError(error, EINVAL);
        return std::nullopt;
    }
    std::string pattern = directory;
    if (pattern.back() != '/') pattern += '/';
    pattern.append(prefix);
    pattern += "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600, O_EXCL
    if (fd < 0) {
        setError(error, errno);
        return std::nullopt;
    }
    TempFile file;
    file.path_ = buffer.data();
    file.fd_ = fd;
    setError(error, 0);
    return file;
}

std::optional<TempFile> TempFile::create(std::string_view prefix, int* error) {
    return createIn(tempDirectory(), prefix, error);
}

std::optional<TempFile> TempFile::createBeside(const std::string& destination, int* error) {
    if (destination.empty() || destination.back() == '/') {
        setError(error, EINVAL);
        return std::nullopt;
    }
    // ".<name>.XXXXXX" must stay a valid file name even when <name> itself is near the limit.
    std::string name = fileNameOf(destination);
    if (name.size() > kMaxBesideNameBytes) name.resize(kMaxBesideNameBytes);
    return createIn(directoryOf(destination), "." + name + ".", error);
}

bool atomicReplace(const std::string& destination, const std::function<bool(std::FILE*)>& write, int* error) {
    auto temp = TempFile::createBeside(destination, error);
    if (!temp) return false;

    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (::stat(destination.c_str(), &old) == 0) mode = old.st_mode & 07777;
    if (::fchmod(temp->fd(), mode) != 0) {
        setError(error, errno);
        return false;
    }

    const int streamFd = ::dup(temp->fd());
    std::FILE* stream = streamFd >= 0 ? ::fdopen(streamFd, "wb") : nullptr;
    if (!stream) {
        setError(error, errno);
        if (streamFd >= 0) ::close(streamFd);
        return false;
    }
    bool ok = write(stream);
    int failure = ok ? 0 : EIO;
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        if (ok) failure = errno ? errno : EIO;
        ok = false;
    }
    if (std::fclose(stream) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (ok && ::fsync(temp->fd()) != 0) {
        failure = errno;
        ok = false;
    }
    if (ok && ::rename(temp->path().c_str(), destination.c_str()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) {
        setError(error, failure);
        return false;  // temp removes itself; the destination is untouched
    }
    temp->keep();  // renamed: it is the destination now
    temp->closeDescriptor();
    // Make the rename itself durable.
    const int dirFd = ::open(directoryOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    setError(error, 0);
    return true;
}

bool atomicReplace(const std::string& destination, std::string_view contents, int* error) {
    return atomicReplace(
        destination,
        [contents](std::FILE* stream) {
            return contents.empty() || std::fwrite(contents.data(), 1, contents.size(), stream) == contents.size();
        },
        error);
}

}  // namespace platform
