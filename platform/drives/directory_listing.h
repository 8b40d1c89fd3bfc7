// Directory listings in one order on every file system: by name, compared without regard to
// ASCII case (names equal but for case then in byte order). "." and ".." are never listed.
#pragma once

#include "platform/base/file_identity.h"
#include "platform/base/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DirectoryEntryKind { File, Directory, Other };

struct DirectoryEntry {
    std::string name;
    DirectoryEntryKind kind = DirectoryEntryKind::Other;  // after following symbolic links
    std::uint64_t size = 0;                               // bytes, for files
    bool symbolicLink = false;                            // the name itself is a symbolic link
    FileIdentity identity;                                // of what the entry leads to, with Sizes
};

// What a listing reads of each entry. Sizes: the status of every entry, the listing sorted by
// name. KindsUnsorted, for a walk that sorts only what it goes into: the kind the directory itself
// gives, a status only for a symbolic link or an entry of a kind the file system does not give
// (sizes stay 0), in the order the directory holds the entries.
enum class ListingDetail { Sizes, KindsUnsorted };

// Lists the native directory `path`. Each entry is looked at in the directory opened, and a name
// that is no link is never followed, even when it has become one since the directory was read.
// With `expected` the directory opened must be that object (the one a listing of its parent showed,
// say): a path that leads elsewhere by now (a directory on its way swapped for a link) lists
// nothing and fails with NotFound (ESTALE).
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path, ListingDetail detail = ListingDetail::Sizes,
                                                  const FileIdentity* expected = nullptr);

// The order of a sorted listing: true when name `a` comes before name `b`.
bool comesBeforeInListing(std::string_view a, std::string_view b);

}  // namespace platform
