// Removal of files that a program generates below a directory tree (compiled scripts, help
// indexes), for uninstallers: the walk never leaves the tree it was given.
//
// The walk works on directory descriptors only: every directory is opened relative to its parent
// without following symbolic links, so a link (to a file or to a directory anywhere) is neither
// followed nor removed, and a directory renamed or replaced by a link during the walk is not
// entered. Nor is a directory on another mount: a file system mounted below the tree, or a
// directory bound there (even one of the same file system), is not the tree. The process's current
// directory is never changed. "." and ".." are skipped by name.
// Only regular files are removed; a directory whose name matches is walked, not removed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace platform::confine {

// Whether a file of that name is to go.
using FileNameMatch = std::function<bool(std::string_view name)>;

struct RemovalReport {
    int removed = 0;  // files removed
    int kept = 0;     // matching files that could not be removed
};

// Removes every regular file below `root` (root included) whose name matches, down to a depth of 64
// directories. A matching read-only file goes too, unless its name begins with a dot (a hidden
// file): hidden read-only files stay. A file's mode is never changed. Fails, with nothing removed,
// when `root` cannot be opened as a directory.
Status removeGeneratedFiles(const std::string& root, const FileNameMatch& matches, RemovalReport* report = nullptr);

}  // namespace platform::confine
