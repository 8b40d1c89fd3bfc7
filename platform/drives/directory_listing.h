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

// What a listing reads of each entry: with Sizes the status of every entry; with KindsOnly the
// kind the directory itself gives, and the status only of a symbolic link or an entry of a kind
// the file system does not give (sizes stay 0).
enum class ListingDetail { Sizes, KindsOnly };

// Lists the native directory `path`.
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path, ListingDetail detail = ListingDetail::Sizes);

}  // namespace platform
