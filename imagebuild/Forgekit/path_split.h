// SplitPath's rule without its 260-byte buffers, for names and paths of any length.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace imagebuild {

// Where the last backslash of `path` is (a forward slash does not count), or npos.
inline size_t LastBackslash(std::string_view path) {
    const void* at = path.empty() ? nullptr : ::memrchr(path.data(), '\\', path.size());
    return at ? static_cast<size_t>(static_cast<const char*>(at) - path.data()) : std::string_view::npos;
}

// Splits at the last backslash: false when there is none (outputs untouched).
bool SplitPathAtBackslash(std::string_view path, std::string& name, std::string& dir);

}  // namespace imagebuild
