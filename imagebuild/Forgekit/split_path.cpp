/*
 * Holds Forgekit's fixed-buffer path split and big-endian word writer, plus the string-based split
 * declared in path_split.h.
 */
#include <cstring>

#include "imagebuild/Forgekit/disc_file.h"
#include "platform/bytes/big_endian.h"

bool SplitPath(const char* path, char* name, char* dir) {
    constexpr size_t kBufferSize = 260;
    size_t length = std::strlen(path);
    // At most 259 characters, so the terminator still fits a 260-byte buffer.
    if (length >= kBufferSize) return false;
    const char* slash = std::strrchr(path, '\\');
    if (!slash) return false;
    size_t dirLength = static_cast<size_t>(slash - path);
    // For "a\b.bin" (length 7, dirLength 1) this copies 6 bytes: "b.bin" and its zero.
    std::memcpy(name, slash + 1, length - dirLength);  // the rest and its terminating zero
    std::memcpy(dir, path, dirLength);
    dir[dirLength] = '\0';
    return true;
}

void FileWrite32(uint32_t value, FILE* file) {
    uint8_t bytes[4];
    platform::bigendian::store32(bytes, value);
    for (const uint8_t b : bytes) std::fputc(b, file);
}

#include "imagebuild/Forgekit/path_split.h"

namespace imagebuild {

bool SplitPathAtBackslash(std::string_view path, std::string& name, std::string& dir) {
    size_t slash = LastBackslash(path);
    // A trailing backslash gives an empty name; a leading one gives an empty dir.
    if (slash == std::string_view::npos) return false;
    name.assign(path.substr(slash + 1));
    dir.assign(path.substr(0, slash));
    return true;
}

}  // namespace imagebuild
