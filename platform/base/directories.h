// Making and removing the directories and files the kit keeps its own data in, with the path in
// every failure's message.
#pragma once

#include "platform/base/status.h"

#include <string>

namespace platform {

// Makes `path` and every missing directory above it (those with 0755). `path` itself, when made,
// gets `mode` exactly: the umask neither widens nor narrows it. Ok when `path` is a directory
// already, whatever its mode; ENOTDIR when something else stands there.
Status makeDirectories(const std::string& path, unsigned mode);

// Removes the file (or link, or other entry that is no directory) at `path`; Ok when nothing is
// there.
Status removeFile(const std::string& path);

// Removes the directory at `path` when it is empty: true when it went, false when anything is
// left in it.
Result<bool> removeDirectoryIfEmpty(const std::string& path);

}  // namespace platform
