#include "platform/confine/confined_dir.h"

#include "platform/base/eintr.h"
#include "platform/base/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace platform::confine {

namespace {

int openRetrying(int directory, const char* name, int flags, mode_t mode = 0) {
    return retryOnEintr([&] { return ::openat(directory, name, flags, mode); });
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

bool nameIsConfinable(const std::string& name) {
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

Status ConfinedDir::open(const std::string& directory) {
    UniqueFd fd(openRetrying(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return Status::fromErrno(errno);
    rootFd_ = std::move(fd);
    return {};
}

Result<std::FILE*> ConfinedDir::openForWrite(const std::string& name, WriteMode mode) const {
    if (!rootFd_) return Status::failed(EBADF);
    if (!nameIsConfinable(name)) return Status::fromErrno(EINVAL);
    std::vector<std::string> parts = components(name);
    // A name that ends in '/' names a directory, never a file.
    if (name.back() == '/') return Status::fromErrno(EISDIR);
    UniqueFd directory;  // the directory reached so far, when it is not the root
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int at = directory ? directory.get() : rootFd_.get();
        UniqueFd next(openRetrying(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return Status::fromErrno(errno);
        directory = std::move(next);
    }
    const int at = directory ? directory.get() : rootFd_.get();
    const std::string& leaf = parts.back();
    const bool replace = mode == WriteMode::Replace;
    if (Status standing =
            checkDestination(at, leaf, replace ? LinkAtDestination::Replaced : LinkAtDestination::Refused);
        !standing)
        return standing;
    // Replace: the name goes first (a link itself, never what it names), so that the file is made
    // anew by a create that fails when anything stands at the name again: a second name of the old
    // file, wherever it lies, keeps the old content, and nothing put there since is followed. Where
    // the name cannot be deleted, the file is cut in place, as a file of one name only: the open
    // then refuses a link and a file that has another name.
    platform::WriteMode how = replace ? platform::WriteMode::Create : platform::WriteMode::Append;
    if (replace && ::unlinkat(at, leaf.c_str(), 0) != 0 && errno != ENOENT) how = platform::WriteMode::Truncate;
    Result<UniqueFd> opened = openDestination(at, leaf, how, OtherNames::Refused);
    if (!opened) return opened.status();
    UniqueFd fd = std::move(*opened);
    std::FILE* file = ::fdopen(fd.get(), mode == WriteMode::Append ? "ab" : "wb");
    if (file == nullptr) return Status::fromErrno(errno);
    fd.release();  // the stream owns it now
    return file;
}

Result<std::time_t> modificationTime(std::FILE* file) {
    struct stat st {};
    if (file == nullptr) return Status::failed(EBADF);
    if (::fstat(::fileno(file), &st) < 0) return Status::fromErrno(errno);
    return st.st_mtime;
}

}  // namespace platform::confine
