// The one rule for paths that must stay inside a directory tree (a DVD root, a chooser's root): a
// path is inside when its real path, with every symbolic link on its way followed and "." and ".."
// taken as the system takes them, is the root's real path or lies below it by whole components.
// A link that leads out of the tree (directly, through a chain of links or through ".."), a
// dangling link and a loop of links are never inside; a link whose target lies inside the tree,
// by an absolute or a relative path, is.
//
// The answer for an entry is decided and read on one object: the directories on the way are held
// open, each opened relative to the one before it, and the entry is looked at relative to its
// directory's descriptor; a link is opened and the place of what it leads to is read from that
// descriptor. A tree that changes while it is looked at (a directory swapped for a link out of
// it) therefore never makes an object outside the tree, its kind or its size, pass for one inside.
// The place of an open object is read from /proc/self/fd; where /proc is not mounted, no link is
// followed (a path through one is answered with the cause, as for an unreadable one).
#pragma once

#include "platform/base/file_identity.h"
#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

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
    FileIdentity identity;   // of the object found
};

// A directory tree that paths are held to. The root is resolved once, when the object is made, and
// the directories below it are held open as paths go through them (the most recently used few):
// an entry that is no link, in a directory held, costs one status call. A directory renamed while
// the object is used is still the one held, so make one for each pass over a set of paths. Not to
// be shared between threads.
class RealRoot {
public:
    // `root` is a native path; a root that does not resolve holds nothing.
    explicit RealRoot(std::string root);

    bool valid() const { return rootDirectory_.fd.valid(); }
    const std::string& given() const { return given_; }
    const std::string& path() const { return real_; }  // the root's real path; empty when invalid

    // Where the native path `path` leads when it exists and lies inside the root. NotFound when it
    // does not exist (a dangling link or a loop of links included), InvalidArgument when it leads
    // out of the root or the root holds nothing, else the system's cause (AccessDenied, ...).
    Result<InsideEntry> find(const std::string& path);

    // How many directories are held open at most.
    static constexpr std::size_t kHeldDirectories = 128;

private:
    // A directory reached below the root, open for lookups; its real path may lie outside the root
    // (a later ".." link can lead back).
    struct Directory {
        UniqueFd fd;
        std::string real;
        std::uint64_t lastUse = 0;
    };

    // The directory reached by the first `count` components below the root.
    Result<const Directory*> directory(const std::vector<std::string_view>& components, std::size_t count);
    // An object opened (O_PATH), held to the root by where it lies, with what it is.
    Result<InsideEntry> heldEntry(const UniqueFd& opened);

    std::string given_;
    std::string real_;
    Directory rootDirectory_;  // the root, open
    // Directories named below the root ('/'-joined components as given), the most recently used.
    std::unordered_map<std::string, Directory> directories_;
    std::uint64_t uses_ = 0;
    std::string name_;  // a buffer for the last component of a path
};

}  // namespace platform::confine
