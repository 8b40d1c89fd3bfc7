// Directory listings in one order on every file system: by name, compared without regard to
// ASCII case (names equal but for case then in byte order). "." and ".." are never listed.
#pragma once

#include "platform/base/status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class DirectoryEntryKind { File, Directory, Other };

struct DirectoryEntry {
    std::string name;
    DirectoryEntryKind kind = DirectoryEntryKind::Other;  // after following symbolic links
    std::uint64_t size = 0;                               // bytes, for files
    bool symbolicLink = false;                            // the name itself is a symbolic link
};

// Lists the native directory `path`.
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path);

}  // namespace platform
