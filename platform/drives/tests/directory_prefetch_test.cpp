#include "platform/drives/directory_prefetch.h"

#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Describe(const platform::Result<std::vector<platform::DirectoryEntry>>& listing) {
    if (!listing) return "error " + std::to_string(listing.status().errorNumber());
    std::string text;
    for (const platform::DirectoryEntry& e : *listing)
        text += e.name + ":" + std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.size) +
                (e.symbolicLink ? ":link" : "") + "\n";
    return text;
}

// Directories of files, a link to a directory, a link loop and a dangling link.
void MakeTree(const kit_test::ScratchDir& scratch) {
    for (std::uint64_t d = 0; d < 6; ++d)
        for (std::uint64_t s = 0; s < 4; ++s)
            for (std::uint64_t f = 0; f < 5; ++f)
                scratch.makeFile("root/d" + std::to_string(d) + "/s" + std::to_string(s) + "/f" + std::to_string(f),
                                 d * 100 + s * 10 + f);
    fs::create_directory_symlink(scratch.file("root/d1"), scratch.file("root/d0/to-d1"));
    fs::create_directory_symlink("..", scratch.file("root/d2/s0/up"));
    fs::create_symlink("nowhere", scratch.file("root/d3/dangling"));
}

// A depth-first walk through the prefetch: every listing it takes, in the order taken, against
// what listDirectory says of the same path. Links to directories are walked too, as a scan of
// the layout does (the loop once).
void ExpectWalkSeesWhatListingSays(const std::string& root, unsigned threads, std::size_t aheadLimit) {
    platform::DirectoryPrefetch prefetch(root, threads, aheadLimit);
    int walked = 0;
    std::function<void(const std::string&, int)> walk = [&](const std::string& path, int linkDepth) {
        const auto taken = prefetch.take(path);
        EXPECT_EQ(Describe(taken), Describe(platform::listDirectory(path))) << path;
        ++walked;
        if (!taken) return;
        for (const platform::DirectoryEntry& e : *taken) {
            if (e.kind != platform::DirectoryEntryKind::Directory) continue;
            if (e.symbolicLink && linkDepth > 0) continue;
            walk(path + '/' + e.name, linkDepth + (e.symbolicLink ? 1 : 0));
        }
    };
    walk(root, 0);
    EXPECT_GT(walked, 6 * 5);
}

TEST(DirectoryPrefetchTest, AWalkTakesWhatTheListingGives) {
    const kit_test::ScratchDir scratch("prefetch");
    MakeTree(scratch);
    // One thread and many; threads that may run far ahead, and threads held to one listing ahead.
    for (const unsigned threads : {1u, 4u})
        for (const std::size_t ahead : {std::size_t{1}, platform::DirectoryPrefetch::kAheadLimit}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead) + " ahead");
            ExpectWalkSeesWhatListingSays(scratch.file("root"), threads, ahead);
        }
}

TEST(DirectoryPrefetchTest, ASecondTakeListsAnew) {
    const kit_test::ScratchDir scratch("prefetch");
    MakeTree(scratch);
    platform::DirectoryPrefetch prefetch(scratch.file("root"));
    const std::string dir = scratch.file("root/d4");
    ASSERT_EQ(Describe(prefetch.take(dir)), Describe(platform::listDirectory(dir)));
    scratch.makeFile("root/d4/later", 3);
    const auto again = prefetch.take(dir);
    EXPECT_NE(Describe(again).find("later:0:3\n"), std::string::npos) << Describe(again);
}

TEST(DirectoryPrefetchTest, FailuresAreThoseOfTheListing) {
    const kit_test::ScratchDir scratch("prefetch");
    MakeTree(scratch);
    {
        platform::DirectoryPrefetch prefetch(scratch.file("missing"));
        EXPECT_EQ(prefetch.take(scratch.file("missing")).status().errorNumber(), ENOENT);
    }
    platform::DirectoryPrefetch prefetch(scratch.file("root"), 2);
    EXPECT_TRUE(prefetch.take(scratch.file("root")));
    EXPECT_EQ(prefetch.take(scratch.file("root/d3/dangling")).status().errorNumber(), ENOENT);
    EXPECT_EQ(prefetch.take(scratch.file("root/d3/s0/f1")).status().errorNumber(), ENOTDIR);
}

// A walk that ends early leaves work queued: the prefetch ends without it.
TEST(DirectoryPrefetchTest, EndsWhileWorkIsLeft) {
    const kit_test::ScratchDir scratch("prefetch");
    MakeTree(scratch);
    for (int i = 0; i < 20; ++i) {
        platform::DirectoryPrefetch prefetch(scratch.file("root"), 4, 1);
        EXPECT_TRUE(prefetch.take(scratch.file("root")));
    }
}

}  // namespace
