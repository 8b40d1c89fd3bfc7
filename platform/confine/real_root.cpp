#include "platform/confine/real_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace platform::confine {

namespace {

// A path that leads nowhere is NotFound; the system's cause stays with it.
Status missingOr(int error) {
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return Status(StatusCode::NotFound, error);
    return Status::fromErrno(error);
}

Status leadsOut(const std::string& real) {
    return Status(StatusCode::InvalidArgument, 0, "the path leads out of the root, to " + real);
}

std::string joined(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

InsideEntry entryOf(std::string path, const struct stat& st) {
    InsideEntry entry;
    entry.realPath = std::move(path);
    entry.directory = S_ISDIR(st.st_mode);
    entry.regularFile = S_ISREG(st.st_mode);
    entry.size = entry.regularFile ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.identity = identityOf(st);
    return entry;
}

// A path below a base by plain components: no "..", "." only where a directory must stand.
struct PlainBelow {
    std::vector<std::string_view> components;
    bool mustBeDirectory = false;  // a "." or a '/' follows the last component
};

// The components of `path` below `base` when path begins with base by whole components and goes on
// by plain components only; nothing otherwise (the system then resolves the whole path).
std::optional<PlainBelow> plainBelow(std::string_view path, std::string_view base) {
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base.empty() || path.substr(0, base.size()) != base) return std::nullopt;
    const std::string_view rest = path.substr(base.size());
    if (!rest.empty() && rest.front() != '/' && base != "/") return std::nullopt;
    PlainBelow below;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == '/') {
            ++at;
            continue;
        }
        std::size_t end = rest.find('/', at);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(at, end - at);
        if (part == "..") return std::nullopt;
        if (part == ".") {
            below.mustBeDirectory = true;
        } else {
            below.components.push_back(part);
            below.mustBeDirectory = false;
        }
        at = end;
    }
    if (!rest.empty() && rest.back() == '/') below.mustBeDirectory = true;
    return below;
}

// Where an open object lies now, as the system names it: its real path, taken from the object
// itself rather than from a name that may since lead elsewhere.
Result<std::string> placeOf(int fd) {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link, buffer, sizeof buffer);
    if (length < 0) return Status::fromErrno(errno, "the place of an open file is not known");
    if (static_cast<std::size_t>(length) >= sizeof buffer) return Status(StatusCode::TooLong, ENAMETOOLONG);
    if (buffer[0] != '/') return Status(StatusCode::NotFound, ENOENT);  // no place in the tree
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

Result<std::string> realPath(const std::string& path) {
    if (path.empty()) return Status(StatusCode::NotFound, ENOENT);
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return missingOr(errno);
    return std::string(buffer);
}

bool realPathWithin(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    return !root.empty() && path.size() >= root.size() && path.substr(0, root.size()) == root &&
           (path.size() == root.size() || path[root.size()] == '/');
}

RealRoot::RealRoot(std::string root) : given_(std::move(root)) {
    if (given_.empty()) return;
    UniqueFd opened(::open(given_.c_str(), O_PATH | O_CLOEXEC));
    if (!opened) return;
    Result<std::string> place = placeOf(opened.get());
    if (!place) {
        // Without the system's record of open files the root is placed by its real path, when that
        // names the object opened.
        place = realPath(given_);
        struct stat named {
        }, held{};
        if (!place || ::stat(place->c_str(), &named) != 0 || ::fstat(opened.get(), &held) != 0 ||
            identityOf(named) != identityOf(held))
            return;
    }
    real_ = std::move(*place);
    rootDirectory_.real = real_;
    rootDirectory_.fd = std::move(opened);
}

Result<InsideEntry> RealRoot::heldEntry(const UniqueFd& opened) {
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0) return missingOr(errno);
    if (st.st_nlink == 0) return Status(StatusCode::NotFound, ENOENT);  // removed since it was reached
    Result<std::string> place = placeOf(opened.get());
    if (!place) return place.status();
    if (!realPathWithin(*place, real_)) return leadsOut(*place);
    return entryOf(std::move(*place), st);
}

Result<const RealRoot::Directory*> RealRoot::directory(const std::vector<std::string_view>& components,
                                                       std::size_t count) {
    if (count == 0) return &rootDirectory_;
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) key += '/';
        key += components[i];
    }
    if (auto known = directories_.find(key); known != directories_.end()) {
        known->second.lastUse = ++uses_;
        return &known->second;
    }
    const Result<const Directory*> parent = directory(components, count - 1);
    if (!parent) return parent.status();
    const Directory& at = **parent;

    // The name itself first: a directory lies where it is named, a link is followed from there.
    const std::string name(components[count - 1]);
    UniqueFd opened(::openat(at.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return missingOr(errno);
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0) return missingOr(errno);
    Directory made;
    if (S_ISDIR(st.st_mode)) {
        made.real = joined(at.real, name);
    } else if (S_ISLNK(st.st_mode)) {
        opened.reset(::openat(at.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened) return missingOr(errno);
        Result<std::string> place = placeOf(opened.get());
        if (!place) return place.status();
        made.real = std::move(*place);
    } else {
        return Status(StatusCode::NotFound, ENOTDIR);
    }
    made.fd = std::move(opened);
    made.lastUse = ++uses_;
    if (directories_.size() >= kHeldDirectories) {
        // The parent was used just now: the one let go is another.
        auto oldest = directories_.begin();
        for (auto it = directories_.begin(); it != directories_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        directories_.erase(oldest);
    }
    return &directories_.insert_or_assign(std::move(key), std::move(made)).first->second;
}

Result<InsideEntry> RealRoot::find(const std::string& path) {
    if (!valid()) return Status(StatusCode::InvalidArgument, 0, "the root does not resolve");
    std::optional<PlainBelow> below = plainBelow(path, given_);
    if (!below) below = plainBelow(path, real_);
    if (!below) {
        // Not spelled below the root by plain components: the system resolves all of it.
        const UniqueFd opened(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!opened) return missingOr(errno);
        return heldEntry(opened);
    }
    if (below->components.empty()) return heldEntry(rootDirectory_.fd);

    // The directories on the way are held open; only the last component is looked at, in its
    // directory.
    const Result<const Directory*> at = directory(below->components, below->components.size() - 1);
    if (!at) return at.status();
    const Directory& directory = **at;
    const std::string_view last = below->components.back();
    name_.assign(last);
    struct stat st {};
    if (::fstatat(directory.fd.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return missingOr(errno);
    Result<InsideEntry> entry = InsideEntry{};
    if (S_ISLNK(st.st_mode)) {
        const UniqueFd opened(::openat(directory.fd.get(), name_.c_str(), O_PATH | O_CLOEXEC));
        if (!opened) return missingOr(errno);
        entry = heldEntry(opened);
    } else if (std::string candidate = joined(directory.real, last); realPathWithin(candidate, real_)) {
        entry = entryOf(std::move(candidate), st);
    } else {
        entry = leadsOut(candidate);  // a directory on the way led out
    }
    if (entry && below->mustBeDirectory && !entry->directory) return Status(StatusCode::NotFound, ENOTDIR);
    return entry;
}

}  // namespace platform::confine
