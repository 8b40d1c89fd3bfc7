/*
 * Checks listDirectory on a scratch directory holding files whose names differ only in case, a
 * subdirectory, a link to it and a dangling link. With full detail, entries come sorted without
 * regard to case and carry kind, size and link flag. Failures report the errno of the path: ENOENT
 * when it is missing, ENOTDIR when it is a file. The KindsUnsorted listing is then sorted with
 * comesBeforeInListing and must match entry for entry, except that every size is 0.
 */
#include "platform/drives/directory_listing.h"

#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(DirectoryListingTest, SortedByNameWithoutRegardToCase) {
    const kit_test::ScratchDir scratch("listing");
    const fs::path dir = scratch.path();
    for (const char* name : {"b.bin", "A.bin", "a.bin", "_x", "Zeta", "c"}) {
        // Each file holds its own name, so its size is the name's length: "A.bin" gives 5.
        std::ofstream(dir / name) << name;
    }
    fs::create_directory(dir / "Sub");
    // The link's target "Sub" is relative, so it resolves against dir itself.
    fs::create_symlink("Sub", dir / "link");
    fs::create_symlink("nowhere", dir / "dangling");

    const auto listed = platform::listDirectory(dir.string());
    ASSERT_TRUE(listed) << listed.status();
    const std::vector<platform::DirectoryEntry>& entries = *listed;
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.name);
    // ASCII case folded: '_' (0x5F) sorts before letters; names equal but for case in byte order.
    EXPECT_EQ(names,
              (std::vector<std::string>{"_x", "A.bin", "a.bin", "b.bin", "c", "dangling", "link", "Sub", "Zeta"}));
    EXPECT_EQ(entries[1].kind, platform::DirectoryEntryKind::File);
    EXPECT_EQ(entries[1].size, 5u);
    // In sorted order, index 5 is "dangling", 6 is "link" and 7 is "Sub". The dangling link leads
    // nowhere, so it is Other; "link" takes the kind of Sub.
    EXPECT_EQ(entries[5].kind, platform::DirectoryEntryKind::Other);
    EXPECT_EQ(entries[6].kind, platform::DirectoryEntryKind::Directory);
    EXPECT_EQ(entries[7].kind, platform::DirectoryEntryKind::Directory);
    // The links are marked; what they lead to keeps its kind.
    for (const auto& e : entries) EXPECT_EQ(e.symbolicLink, e.name == "dangling" || e.name == "link") << e.name;

    EXPECT_EQ(platform::listDirectory((dir / "missing").string()).status().errorNumber(), ENOENT);
    // "c" is a regular file, so listing it fails with ENOTDIR rather than ENOENT.
    EXPECT_EQ(platform::listDirectory((dir / "c").string()).status().errorNumber(), ENOTDIR);

    // Without sizes, put in order: the same names, kinds and links, and every size 0.
    auto kinds = platform::listDirectory(dir.string(), platform::ListingDetail::KindsUnsorted);
    ASSERT_TRUE(kinds) << kinds.status();
    ASSERT_EQ(kinds->size(), entries.size());
    // KindsUnsorted promises no order, so the test sorts with the listing's own comparison before
    // comparing index by index.
    std::sort(kinds->begin(), kinds->end(), [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
        return platform::comesBeforeInListing(a.name, b.name);
    });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((*kinds)[i].name, entries[i].name);
        EXPECT_EQ((*kinds)[i].kind, entries[i].kind) << entries[i].name;
        EXPECT_EQ((*kinds)[i].symbolicLink, entries[i].symbolicLink) << entries[i].name;
        EXPECT_EQ((*kinds)[i].size, 0u) << entries[i].name;
    }
    EXPECT_EQ(platform::listDirectory((dir / "missing").string(), platform::ListingDetail::KindsUnsorted)
                  .status()
                  .errorNumber(),
              ENOENT);
}

}  // namespace
