#include "platform/tmpfile/temp_file.h"

#include "platform/base/eintr.h"
#include "platform/base/read_file.h"
#include "platform/base/write_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Longest part of a destination's file name kept in the name of a temporary file beside it: with
// the dot before, the dot after and the six unique characters it stays below the usual 255.
constexpr std::size_t kMaxBesideNameBytes = 200;

// The characters mkostemp puts in place of XXXXXX.
constexpr std::size_t kUniqueCharacters = 6;

// The piece a copy moves at a time.
constexpr std::size_t kCopyChunkBytes = 1 << 16;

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

// The default name of a temporary file beside `destination` before its unique characters:
// ".<name>.", which stays a valid file name even when <name> itself is near the limit.
std::string besidePrefix(const std::string& destination) {
    std::string name = fileNameOf(destination);
    if (name.size() > kMaxBesideNameBytes) name.resize(kMaxBesideNameBytes);
    return "." + name + ".";
}

// A character mkostemp puts in place of an X.
bool isUniqueCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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
    return createBeside(destination, besidePrefix(destination));
}

namespace {

// The replacement itself: `write` fills the temporary file and answers 0, or the errno of its
// failure.
Status replaceWith(const std::string& destination, const std::function<int(std::FILE*)>& write,
                   const ReplaceOptions& options) {
    // Only a regular file is replaced (or a link, which gives way to the new file): a directory,
    // a FIFO or a device node at the destination stays as it is.
    if (Status standing = checkDestination(destination, LinkAtDestination::Replaced); !standing) return standing;
    auto temp = options.tempPrefix.empty() ? TempFile::createBeside(destination)
                                           : TempFile::createBeside(destination, options.tempPrefix);
    if (!temp) return temp.status();

    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (options.mode) {
        mode = static_cast<mode_t>(*options.mode & 07777);
    } else if (::lstat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;  // a link's target lends the new file nothing
    }
    if (::fchmod(temp->fd(), mode) != 0) return Status::fromErrno(errno);

    UniqueFd streamFd(::dup(temp->fd()));
    std::FILE* stream = streamFd ? ::fdopen(streamFd.get(), "wb") : nullptr;
    if (!stream) return Status::fromErrno(errno);
    streamFd.release();  // the stream owns it now

    errno = 0;
    int failure = write(stream);
    bool ok = failure == 0;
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
    // Looked at again right before the rename: what was put there meanwhile is not replaced either.
    if (ok) {
        if (Status standing = checkDestination(destination, LinkAtDestination::Replaced); !standing) return standing;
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
    const Status copied = replaceWith(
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

Status removeLeftTemporaries(const std::string& destination) {
    if (fileNameOf(destination).empty()) return Status(StatusCode::InvalidArgument, EINVAL);
    const std::string prefix = besidePrefix(destination);
    UniqueFd directory(::open(directoryOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return Status::fromErrno(errno);
    DIR* listing = ::fdopendir(directory.get());
    if (listing == nullptr) return Status::fromErrno(errno);
    const int at = directory.release();  // the listing owns it now
    Status outcome;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.size() != prefix.size() + kUniqueCharacters || entryName.substr(0, prefix.size()) != prefix ||
            !std::all_of(entryName.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entryName.end(),
                         isUniqueCharacter)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(at, entry->d_name, 0) != 0 && errno != ENOENT) outcome = Status::fromErrno(errno);
    }
    ::closedir(listing);
    return outcome;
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
