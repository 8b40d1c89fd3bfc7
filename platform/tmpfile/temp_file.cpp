#include "platform/tmpfile/temp_file.h"

#include "platform/base/eintr.h"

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

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), keep_(other.keep_) {
    other.path_.clear();
    other.keep_ = false;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        if (!keep_)
            remove();
        else
            closeDescriptor();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
        keep_ = other.keep_;
        other.path_.clear();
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

void TempFile::remove() {
    closeDescriptor();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

Result<TempFile> TempFile::createIn(const std::string& directory, std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos || directory.empty()) {
        return Status(StatusCode::InvalidArgument, EINVAL);
    }
    std::string pattern = directory;
    if (pattern.back() != '/') pattern += '/';
    pattern.append(prefix);
    pattern += "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    UniqueFd fd(::mkostemp(buffer.data(), O_CLOEXEC));  // mode 0600, O_EXCL
    if (!fd) return Status::fromErrno(errno);
    TempFile file;
    file.path_ = buffer.data();
    file.fd_ = std::move(fd);
    return file;
}

Result<TempFile> TempFile::create(std::string_view prefix) { return createIn(tempDirectory(), prefix); }

Result<TempFile> TempFile::createBeside(const std::string& destination, std::string_view prefix) {
    if (destination.empty() || destination.back() == '/') return Status(StatusCode::InvalidArgument, EINVAL);
    return createIn(directoryOf(destination), prefix);
}

Result<TempFile> TempFile::createBeside(const std::string& destination) {
    // ".<name>.XXXXXX" must stay a valid file name even when <name> itself is near the limit.
    std::string name = fileNameOf(destination);
    if (name.size() > kMaxBesideNameBytes) name.resize(kMaxBesideNameBytes);
    return createBeside(destination, "." + name + ".");
}

Status atomicReplace(const std::string& destination, const std::function<bool(std::FILE*)>& write,
                     const ReplaceOptions& options) {
    auto temp = options.tempPrefix.empty() ? TempFile::createBeside(destination)
                                           : TempFile::createBeside(destination, options.tempPrefix);
    if (!temp) return temp.status();

    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (options.mode) {
        mode = static_cast<mode_t>(*options.mode & 07777);
    } else if (::stat(destination.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    }
    if (::fchmod(temp->fd(), mode) != 0) return Status::fromErrno(errno);

    UniqueFd streamFd(::dup(temp->fd()));
    std::FILE* stream = streamFd ? ::fdopen(streamFd.get(), "wb") : nullptr;
    if (!stream) return Status::fromErrno(errno);
    streamFd.release();  // the stream owns it now

    errno = 0;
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
    if (ok && retryOnEintr([&] { return ::fsync(temp->fd()); }) != 0) {
        failure = errno;
        ok = false;
    }
    if (ok && ::rename(temp->path().c_str(), destination.c_str()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) return Status::fromErrno(failure);  // temp removes itself; the destination is untouched
    temp->keep();                                // renamed: it is the destination now
    temp->closeDescriptor();
    // Make the rename itself durable.
    UniqueFd directory(::open(directoryOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A file system that cannot sync a directory leaves the new file in place all the same: that is
    // no failure of the replacement.
    if (directory) retryOnEintr([&] { return ::fsync(directory.get()); });
    return {};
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
