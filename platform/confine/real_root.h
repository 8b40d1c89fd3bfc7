// The one rule for paths that must stay inside a directory tree (a DVD root, a chooser's root): a
// path is inside when its real path, with every symbolic link on its way followed and "." and ".."
// taken as the system takes them, is the root's real path or lies below it by whole components.
// A link that leads out of the tree (directly, through a chain of links or through ".."), a
// dangling link and a loop of links are never inside; a link whose target lies inside the tree,
// by an absolute or a relative path, is.
#pragma once

#include "platform/base/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::confine {

// The real path of an existing native path: absolute, every link followed. NotFound when the path,
// or a link on its way, leads nowhere (a loop of links too).
Result<std::string> realPath(const std::string& path);

// True when the real path `path` is the real path `root` or lies below it by whole components.
bool realPathWithin(std::string_view path, std::string_view root);

// What a path inside the tree leads to.
struct InsideEntry {
    std::string realPath;
    bool directory = false;
    bool regularFile = false;
    std::uint64_t size = 0;  // bytes, of a regular file
};

// A directory tree that paths are held to. The root is resolved once, when the object is made, and
// each directory below it once, when a path first goes through it: an entry that is no link costs
// one status call. The answers assume that the tree does not change while the object is used, so
// make one for each pass over a set of paths. Not to be shared between threads.
class RealRoot {
public:
    // `root` is a native path; a root that does not resolve holds nothing.
    explicit RealRoot(std::string root);

    bool valid() const { return !real_.empty(); }
    const std::string& given() const { return given_; }
    const std::string& path() const { return real_; }  // the root's real path; empty when invalid

    // Where the native path `path` leads when it exists and lies inside the root. NotFound when it
    // does not exist (a dangling link or a loop of links included), InvalidArgument when it leads
    // out of the root or the root holds nothing, else the system's cause (AccessDenied, ...).
    Result<InsideEntry> find(const std::string& path);

private:
    // The real path of the directory reached by the first `count` components below the root (which
    // may lie outside it: a later ".." link can lead back).
    Result<std::string> realDirectory(const std::vector<std::string_view>& components, std::size_t count);
    // A real path given by the system, held to the root, with what it leads to.
    Result<InsideEntry> heldEntry(const std::string& path);

    std::string given_;
    std::string real_;
    // Directories named below the root ('/'-joined components as given) -> their real paths.
    std::unordered_map<std::string, Result<std::string>> directories_;
};

}  // namespace platform::confine
