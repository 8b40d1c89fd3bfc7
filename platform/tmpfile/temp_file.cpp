#include "platform/tmpfile/temp_file.h"

#include "platform/tmpfile/path_parts.h"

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

// The default name of a temporary file beside `destination` before its unique characters:
// ".<name>.", which stays a valid file name even when <name> itself is near the limit.
std::string besidePrefix(const std::string& destination) {
    std::string name = fileNameOf(destination);
    if (name.size() > kMaxBesideNameBytes) name.resize(kMaxBesideNameBytes);
    return "." + name + ".";
}

// A character mkostemp puts in place of an X.
bool isUniqueCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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

}  // namespace platform
