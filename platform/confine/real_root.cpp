#include "platform/confine/real_root.h"

#include <sys/stat.h>
#include <cerrno>
#include <climits>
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

// The real path of the directory `name` in the real directory `at` (a link may lead anywhere: only
// where a whole path ends counts).
Result<std::string> realSubdirectory(const std::string& at, std::string_view name) {
    std::string candidate = joined(at, name);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return missingOr(errno);
    if (S_ISDIR(st.st_mode)) return candidate;
    if (!S_ISLNK(st.st_mode)) return Status(StatusCode::NotFound, ENOTDIR);
    Result<std::string> real = realPath(candidate);
    if (!real) return real.status();
    if (::stat(real->c_str(), &st) != 0) return missingOr(errno);
    if (!S_ISDIR(st.st_mode)) return Status(StatusCode::NotFound, ENOTDIR);
    return real;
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
    if (Result<std::string> real = realPath(given_)) real_ = std::move(*real);
}

Result<InsideEntry> RealRoot::heldEntry(const std::string& path) {
    if (!realPathWithin(path, real_)) return leadsOut(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return missingOr(errno);
    return entryOf(path, st);
}

Result<std::string> RealRoot::realDirectory(const std::vector<std::string_view>& components, std::size_t count) {
    std::string at = real_;
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) key += '/';
        key += components[i];
        auto known = directories_.find(key);
        if (known == directories_.end()) known = directories_.emplace(key, realSubdirectory(at, components[i])).first;
        if (!known->second) return known->second.status();
        at = *known->second;
    }
    return at;
}

Result<InsideEntry> RealRoot::find(const std::string& path) {
    if (!valid()) return Status(StatusCode::InvalidArgument, 0, "the root does not resolve");
    std::optional<PlainBelow> below = plainBelow(path, given_);
    if (!below) below = plainBelow(path, real_);
    if (!below) {
        // Not spelled below the root by plain components: the system resolves all of it.
        Result<std::string> real = realPath(path);
        if (!real) return real.status();
        return heldEntry(*real);
    }
    if (below->components.empty()) return heldEntry(real_);

    // Every directory on the way is known by its real path; only the last component is looked at.
    const Result<std::string> directory = realDirectory(below->components, below->components.size() - 1);
    if (!directory) return directory.status();
    std::string candidate = joined(*directory, below->components.back());
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return missingOr(errno);
    Result<InsideEntry> entry = InsideEntry{};
    if (S_ISLNK(st.st_mode)) {
        Result<std::string> real = realPath(candidate);
        if (!real) return real.status();
        entry = heldEntry(*real);
    } else if (realPathWithin(candidate, real_)) {
        entry = entryOf(std::move(candidate), st);
    } else {
        entry = leadsOut(candidate);  // a directory on the way led out
    }
    if (entry && below->mustBeDirectory && !entry->directory) return Status(StatusCode::NotFound, ENOTDIR);
    return entry;
}

}  // namespace platform::confine
