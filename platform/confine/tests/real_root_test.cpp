#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/confine/real_root.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace platform::confine {
namespace {

namespace fs = std::filesystem;

// A DVD-like tree with links of every kind: inside by an absolute and a relative target, back into
// the tree by way of its parent, out of it directly, through a chain and through "..", a loop, a
// dangling link; and the same tree named through a link to it.
class RealRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit_test::writeFile(root / "a.bin", "abc");
        kit_test::writeFile(root / "sub" / "b.bin", "bb");
        kit_test::writeFile(root / "sub" / "deeper" / "c.bin", "c");
        kit_test::writeFile(top / "outside" / "secret", "secret");
        kit_test::writeFile(top / "outside" / "dir" / "x", "x");
        fs::create_directory_symlink(root / "sub", root / "in-abs");
        fs::create_symlink("sub/b.bin", root / "in-rel");
        fs::create_directory_symlink(".", root / "self");
        fs::create_directory_symlink("..", root / "up");
        fs::create_directory_symlink(top / "outside", root / "out-dir");
        fs::create_symlink(top / "outside" / "secret", root / "out-file");
        fs::create_symlink("out-file", root / "chain");
        fs::create_symlink("loop2", root / "loop1");
        fs::create_symlink("loop1", root / "loop2");
        fs::create_symlink("missing", root / "dangling");
        fs::create_directory_symlink("../..", root / "sub" / "back");
        fs::create_symlink("../up/outside/secret", root / "sub" / "escape");
        fs::create_symlink("../up/root/a.bin", root / "sub" / "return");
        fs::create_directory_symlink(root, top / "root-link");
    }

    kit_test::ScratchDir scratch{"real-root"};
    fs::path top = scratch.path();
    fs::path root = top / "root";
};

TEST_F(RealRootTest, ThePathAfterItsLinksDecides) {
    struct Case {
        std::string path;  // below the root as given; absolute when it begins with '/'
        StatusCode code;
        std::string real;  // below the real root, when inside
        bool directory = false;
        std::uint64_t size = 0;
    };
    const std::string outside = (top / "outside").string();
    const Case cases[] = {
        {"", StatusCode::Ok, "", true},
        {".", StatusCode::Ok, "", true},
        {"a.bin", StatusCode::Ok, "a.bin", false, 3},
        {"sub//b.bin", StatusCode::Ok, "sub/b.bin", false, 2},
        {"sub/deeper/c.bin", StatusCode::Ok, "sub/deeper/c.bin", false, 1},
        {"sub/.", StatusCode::Ok, "sub", true},
        {"sub/", StatusCode::Ok, "sub", true},
        {"missing.bin", StatusCode::NotFound, ""},
        {"a.bin/x", StatusCode::NotFound, ""},
        {"a.bin/.", StatusCode::NotFound, ""},
        {"in-abs/b.bin", StatusCode::Ok, "sub/b.bin", false, 2},
        {"in-rel", StatusCode::Ok, "sub/b.bin", false, 2},
        {"self/self/a.bin", StatusCode::Ok, "a.bin", false, 3},
        {"up/root/a.bin", StatusCode::Ok, "a.bin", false, 3},
        {"sub/return", StatusCode::Ok, "a.bin", false, 3},
        {"sub/../a.bin", StatusCode::Ok, "a.bin", false, 3},
        {"up", StatusCode::InvalidArgument, ""},
        {"out-dir", StatusCode::InvalidArgument, ""},
        {"out-dir/dir/x", StatusCode::InvalidArgument, ""},
        {"out-file", StatusCode::InvalidArgument, ""},
        {"chain", StatusCode::InvalidArgument, ""},
        {"sub/back", StatusCode::InvalidArgument, ""},
        {"sub/back/outside/secret", StatusCode::InvalidArgument, ""},
        {"sub/escape", StatusCode::InvalidArgument, ""},
        {"sub/../../outside/secret", StatusCode::InvalidArgument, ""},
        {"loop1", StatusCode::NotFound, ""},
        {"dangling", StatusCode::NotFound, ""},
        {outside + "/secret", StatusCode::InvalidArgument, ""},
        {root.string() + "/sub/b.bin", StatusCode::Ok, "sub/b.bin", false, 2},
        {(top / "root-link" / "a.bin").string(), StatusCode::Ok, "a.bin", false, 3},
    };
    // The root named by its own path and through a link; one object answers a whole table, so the
    // directories it has resolved for one case serve the next ones.
    for (const fs::path& given : {root, top / "root-link"}) {
        RealRoot held(given.string());
        ASSERT_TRUE(held.valid());
        EXPECT_EQ(held.path(), root.string());
        for (const Case& c : cases) {
            const std::string path = c.path.starts_with('/') ? c.path : given.string() + "/" + c.path;
            const Result<InsideEntry> found = held.find(path);
            EXPECT_EQ(found.code(), c.code) << path;
            if (!found) continue;
            EXPECT_EQ(found->realPath, c.real.empty() ? root.string() : (root / c.real).string()) << path;
            EXPECT_EQ(found->directory, c.directory) << path;
            EXPECT_EQ(found->regularFile, !c.directory) << path;
            EXPECT_EQ(found->size, c.size) << path;
        }
    }
}

TEST_F(RealRootTest, AnAnswerFollowsTheTreeOfItsObject) {
    // Once a directory is replaced by a link out of the tree, a new look refuses what lies in it.
    const std::string inside = (root / "sub" / "deeper" / "c.bin").string();
    EXPECT_TRUE(RealRoot(root.string()).find(inside));
    fs::remove_all(root / "sub" / "deeper");
    fs::create_directory_symlink(top / "outside", root / "sub" / "deeper");
    kit_test::writeFile(top / "outside" / "c.bin", "c");
    EXPECT_EQ(RealRoot(root.string()).find(inside).code(), StatusCode::InvalidArgument);
}

// A directory of the tree swapped, again and again, with a link to a directory outside it that
// holds a file of the same name and another size: a look at the file answers the file inside, or
// that it leads out, or that nothing is there; never the outside file.
TEST_F(RealRootTest, ADirectorySwappedForALinkOutNeverLendsWhatLiesOutside) {
    constexpr int kLooks = 20000;
    kit_test::writeFile(top / "outside" / "b.bin", std::string(77, 'o'));
    const fs::path link = top / "side" / "sub";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(top / "outside", link);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string a = (root / "sub").string(), b = link.string();
        while (!stop.load()) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    const std::string path = (root / "sub" / "b.bin").string();
    int inside = 0, outside = 0;
    for (int look = 0; look < kLooks; ++look) {
        const Result<InsideEntry> found = RealRoot(root.string()).find(path);
        if (!found) continue;
        inside += found->size == 2 && found->realPath == path;
        outside += found->size != 2 || found->realPath != path;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outside, 0) << "of " << kLooks << " looks";
    EXPECT_GT(inside, 0);
}

TEST_F(RealRootTest, ARootThatDoesNotResolveHoldsNothingAndTheFileSystemRootHoldsAll) {
    RealRoot gone((top / "gone").string());
    EXPECT_FALSE(gone.valid());
    EXPECT_EQ(gone.find((top / "gone").string()).code(), StatusCode::InvalidArgument);
    EXPECT_FALSE(RealRoot("").valid());
    RealRoot all("/");
    ASSERT_TRUE(all.valid());
    EXPECT_TRUE(all.find((root / "out-file").string()));
    EXPECT_EQ(all.find((root / "loop1").string()).code(), StatusCode::NotFound);
}

TEST(RealPathWithin, WholeComponentsOnly) {
    struct Case {
        const char* path;
        const char* root;
        bool within;
    };
    const Case cases[] = {
        {"/a/b", "/a", true}, {"/a", "/a", true}, {"/ab", "/a", false}, {"/", "/a", false},
        {"/x", "/", true},    {"/", "/", true},   {"/a", "", false},    {"", "/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(realPathWithin(c.path, c.root), c.within) << c.path << " in " << c.root;
    EXPECT_EQ(realPath("").code(), StatusCode::NotFound);
}

}  // namespace
}  // namespace platform::confine
