#pragma once

// User-file paths: relative to the DVD root, stored with '\' separators as the layout file holds
// them ("." is the DVD root's own entry, "dir\." a directory entry), mapped to native '/' paths
// only when a file is opened.

#include "platform/confine/real_root.h"

#include <string>
#include <string_view>

namespace vxq {

// Longest user-file path the layout file format holds.
inline constexpr std::size_t kMaxUserPathLength = 259;

// The stored form of a path a caller typed: every '/' becomes '\'.
std::string StoredUserPath(std::string_view typed);

// True for a relative path that stays below the DVD root: no leading separator, no drive letter,
// no ".." component.
bool UserPathStaysInside(std::string_view stored);

// True for a directory entry: "." or a path ending in "\.".
bool IsDirectoryEntryPath(std::string_view stored);
// The directory entry of a stored directory path: "." for the DVD root (""), else "dir\.".
std::string DirectoryEntryPath(std::string_view stored);

// The native path of a stored user-file path below the native DVD root.
std::string NativeUserPath(const std::string& nativeRoot, std::string_view stored);

// What a stored user-file path leads to below the DVD root that `root` holds (made from the native
// DVD root): nothing unless it exists and, with its links followed, lies inside the DVD root.
platform::Result<platform::confine::InsideEntry> FindInsideDvdRoot(platform::confine::RealRoot& root,
                                                                   std::string_view stored);

// The extension of a stored path: the text after the last dot of its last component, empty when
// the name has no dot or ends in one. Directory entries have none (false).
bool UserPathExtension(std::string_view stored, std::string& extension);

}  // namespace vxq
