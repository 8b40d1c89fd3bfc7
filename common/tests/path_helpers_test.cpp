/*
 * Tests the path helpers: NormalizePath, AppendPath and RemoveLastPathPart go through tables of
 * cases, and the tree searches run over real directory trees built in a scratch directory. Buffers
 * come from Exact, so an overrun shows up under ASan. The search tests check what each form writes
 * back (path, size, directory flag), that the current directory is left as it was, that link loops
 * and unreadable directories end the search, and that TreeSearch answers as SearchFileInTree does.
 * The last test maps a drive letter through the drive table to the scratch root.
 */
#include "common/path_helpers.h"

#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A heap buffer of exactly the given bytes, so that ASan reports any access past it.
std::unique_ptr<char[]> Exact(const std::string& text, std::size_t size = 0) {
    // size must be at least text.size() + 1, because the copy always includes the terminator.
    // make_unique zero-fills any bytes past it.
    const std::size_t bytes = size != 0 ? size : text.size() + 1;
    auto buffer = std::make_unique<char[]>(bytes);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return buffer;
}

TEST(PathHelpersTest, NormalizePathRules) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"//d/x/y", "d:\\x\\y"},
        {"//c/dir/f.txt", "c:\\dir\\f.txt"},
        {"//c", "c:"},
        {"//c/", "c:\\"},
        {"//cx/y", "c:x\\y"},  // the third character is the letter, the rest starts at the fourth
        {"//e\\a/b", "e:\\a\\b"},
        {"/dir/f", "/dir/f"},
        {"c:/dir/f", "c:/dir/f"},
        {"\\\\d\\x", "\\\\d\\x"},
        {"//", "//"},
        {"/", "/"},
        {"", ""},
        {"a", "a"},
    };
    for (const Case& c : cases) {
        auto buffer = Exact(c.input);
        // NormalizePath works in place and returns its own argument.
        EXPECT_EQ(NormalizePath(buffer.get()), buffer.get());
        EXPECT_STREQ(buffer.get(), c.expected) << c.input;
    }
    EXPECT_EQ(NormalizePath(nullptr), nullptr);
}

TEST(PathHelpersTest, AppendPathJoinsWithTheFormsSeparator) {
    struct Case {
        const char* dir;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"c:\\a\\", "b", "c:\\a\\b"},
        {"c:\\a", "b", "c:\\a\\b"},
        {"c:/a/", "b", "c:/a/b"},
        {"", "b", "b"},
        {"rel", "b", "rel\\b"},
        {"/srv/dvd", "b", "/srv/dvd/b"},
        {"/", "b", "/b"},
        {"//e/x", "b", "//e/x\\b"},
    };
    for (const Case& c : cases) {
        auto buffer = Exact(c.dir, kPathBufferSize);
        EXPECT_STREQ(AppendPath(buffer.get(), c.name), c.expected) << c.dir << " + " << c.name;
    }
}

TEST(PathHelpersTest, AppendPathNeverWritesPastItsBuffer) {
    // 250 + 1 + 40 = 291 characters would be needed; the 260-byte buffer holds 259 and the
    // terminator, so the join is cut there.
    auto buffer = Exact(std::string(250, 'd'), kPathBufferSize);
    AppendPath(buffer.get(), std::string(40, 'n').c_str());
    EXPECT_EQ(std::strlen(buffer.get()), 259u);
    EXPECT_EQ(std::string(buffer.get()), (std::string(250, 'd') + "\\" + std::string(40, 'n')).substr(0, 259));
}

TEST(PathHelpersTest, RemoveLastPathPartKeepsDriveAndDirectory) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"c:\\a\\b", "c:\\a\\"},
        {"c:\\a\\b\\", "c:\\a\\"},
        {"c:/a/b", "c:/a/"},
        {"c:\\a", "c:\\"},
        {"c:a", "c:"},
        {"name", ""},
        {"/srv/dvd/x", "/srv/dvd/"},
        {"/srv", "/"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto buffer = Exact(c.path);
        EXPECT_STREQ(RemoveLastPathPart(buffer.get()), c.expected) << c.path;
    }
}

// A real directory tree in a fresh temporary directory.
class TreeSearchTest : public ::testing::Test {
protected:
    // The unprivileged child in UnreadableDirectoryCountsAsNotFound must be able to enter the
    // scratch root.
    void SetUp() override { ::chmod(root_.c_str(), 0755); }
    void File(const std::string& relative, std::size_t bytes) {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        // The file holds exactly bytes characters, so the size a search reports can be checked
        // against it.
        std::ofstream(path) << std::string(bytes, 'x');
    }
    void Dir(const std::string& relative) { fs::create_directories(fs::path(root_) / relative); }

    kit_test::ScratchDir scratch_{"common-tree"};
    std::string root_ = scratch_.path();
};

TEST_F(TreeSearchTest, FoundDirectlyFillsOutputs) {
    File("top.bin", 1234);
    Dir("sub");
    const fs::path cwd = fs::current_path();

    auto dir = Exact(root_, kPathBufferSize);
    // Sentinels show that a direct find overwrites both outputs.
    unsigned size = 99;
    int isDirectory = 42;
    EXPECT_NE(SearchFileInTree("top.bin", dir.get(), &size, &isDirectory), 0);
    EXPECT_EQ(std::string(dir.get()), root_ + "/top.bin");
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(isDirectory, 0);

    auto dir2 = Exact(root_, kPathBufferSize);
    EXPECT_TRUE(SearchFileInTree("sub", dir2.get(), &size, &isDirectory));
    EXPECT_EQ(isDirectory, 1);
    // A directory found directly reports size 0 and the directory flag 1.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(TreeSearchTest, FoundDeeperInNameOrderLeavesOutputsAndCurrentDirectory) {
    File("B/deep/target.txt", 10);
    File("a/x/target.txt", 20);
    File("a/other.txt", 1);
    const fs::path cwd = fs::current_path();

    // The unary + turns each lambda into a function pointer, so the buffer form and the
    // nullptr-flag form face the same checks.
    for (auto* search : {+[](const char*n, char*d, unsigned*s) { return FindFileInTree(n, d, s); },
                         +[](const char*n, char*d, unsigned*s) { return SearchFileInTree(n, d, s, nullptr); }}) {
        auto dir = Exact(root_, kPathBufferSize);
        unsigned size = 77;
        EXPECT_NE(search("target.txt", dir.get(), &size), 0);
        // Directories are walked in name order ignoring case, so "a" comes before "B" and
        // a/x/target.txt is found first.
        EXPECT_EQ(std::string(dir.get()), root_ + "/a/x/target.txt");  // "a" before "B", ignoring case
        // The size stays 77 because only a direct find writes the size.
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(fs::current_path(), cwd);
    }
    unsigned size = 5;
    // FileExistsInTree takes a const start and finds the directory B/deep below it, again leaving
    // the size alone.
    EXPECT_TRUE(FileExistsInTree("deep", root_.c_str(), &size));
    int isDirectory = 0;
    EXPECT_TRUE(PathExistsInTree("deep", root_.c_str(), &isDirectory));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(isDirectory, 0);  // found below the start: left as it was
}

TEST_F(TreeSearchTest, NotFoundEndsAtTheStartingDirectory) {
    File("only-a-file", 3);
    File("d1/d2/file", 3);
    const fs::path cwd = fs::current_path();
    auto dir = Exact(root_, kPathBufferSize);
    unsigned size = 8;
    EXPECT_EQ(SearchFileInTree("missing", dir.get(), &size, nullptr), 0);
    // After a miss, the buffer holds the start directory with a separator appended, and the
    // outputs are kept.
    EXPECT_EQ(std::string(dir.get()), root_ + "/");
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(fs::current_path(), cwd);

    auto missingRoot = Exact(root_ + "/nowhere", kPathBufferSize);
    // A missing start directory and a start that is a file both give not-found.
    EXPECT_EQ(SearchFileInTree("x", missingRoot.get(), nullptr, nullptr), 0);
    EXPECT_FALSE(FileExistsInTree("x", (root_ + "/only-a-file").c_str(), nullptr));
}

TEST_F(TreeSearchTest, SymbolicLinkLoopsEnd) {
    Dir("a/b");
    // up leads back to a, self leads back to the start, and dangling leads nowhere; each search
    // must still end.
    fs::create_directory_symlink("..", fs::path(root_) / "a/b/up");
    fs::create_directory_symlink(root_, fs::path(root_) / "a/self");
    fs::create_symlink("nowhere", fs::path(root_) / "a/dangling");
    File("z/found", 1);
    std::string dir = root_;
    EXPECT_FALSE(SearchFileInTree("missing", dir, nullptr, nullptr));
    dir = root_;
    EXPECT_TRUE(SearchFileInTree("found", dir, nullptr, nullptr));
    // a/self leads back to the start, which is not searched again, so the find is the real one.
    EXPECT_EQ(dir, root_ + "/z/found");
}

TEST_F(TreeSearchTest, NoLengthLimitInTheStringForm) {
    std::string deep;
    // "directory-level-" plus 1 or 2 digits and "/" per level adds up to 560 characters, well past
    // the 259 a buffer holds.
    for (int i = 0; i < 30; ++i) {
        deep += "directory-level-" + std::to_string(i) + "/";
    }
    File(deep + "needle", 4);
    std::string dir = root_;
    unsigned size = 0;
    EXPECT_TRUE(SearchFileInTree("needle", dir, &size, nullptr));
    EXPECT_EQ(dir, root_ + "/" + deep + "needle");

    // The buffer form cannot hold that path: not found, and nothing written past the buffer.
    auto buffer = Exact(root_, kPathBufferSize);
    EXPECT_EQ(FindFileInTree("needle", buffer.get(), nullptr), 0);
    // A failed buffer search leaves the 260-byte buffer holding the start path as it was.
    EXPECT_STREQ(buffer.get(), root_.c_str());
}

// A directory the searching user cannot enter holds nothing for it; the search goes on behind it.
// Root enters every directory, so the search runs in a child that drops to an unprivileged user.
TEST_F(TreeSearchTest, UnreadableDirectoryCountsAsNotFound) {
    File("a-locked/secret", 1);
    File("b-open/wanted", 1);
    fs::permissions(fs::path(root_) / "a-locked", fs::perms::none);
    // A non-root user is refused entry directly, so the checks run in this process.
    if (::geteuid() != 0) {
        std::string dir = root_;
        EXPECT_FALSE(SearchFileInTree("secret", dir, nullptr, nullptr));
        dir = root_;
        EXPECT_TRUE(SearchFileInTree("wanted", dir, nullptr, nullptr));
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped first; after setuid the process may no longer change its group.
        // 65534 is the unprivileged id the test uses.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        std::string dir = root_;
        if (SearchFileInTree("secret", dir, nullptr, nullptr)) {
            ::_exit(11);
        }
        dir = root_;
        if (!SearchFileInTree("wanted", dir, nullptr, nullptr) || dir != root_ + "/b-open/wanted") {
            ::_exit(12);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// TreeSearch answers every name as SearchFileInTree does: found directly (with its size), deeper,
// through a link, by a name that starts with "./", in a directory reached only through a loop, or
// not at all.
TEST_F(TreeSearchTest, TreeSearchAnswersAsTheWalkDoes) {
    File("top.bin", 7);
    File("a/x/deep.bin", 3);
    File("a/x/y/z.bin", 3);
    File("B/Mixed.Bin", 3);
    File("shared/s.bin", 1);
    fs::create_directory_symlink("../shared", fs::path(root_) / "a" / "link");
    fs::create_directory_symlink("..", fs::path(root_) / "a" / "x" / "up");
    TreeSearch search(root_);
    for (const std::string name :
         {"top.bin",   "deep.bin",    "x/deep.bin", "y/z.bin",    "x/y/z.bin", "./y/z.bin", "Mixed.Bin",
          "mixed.bin", "B/Mixed.Bin", "s.bin",      "link/s.bin", "x",         "up/x",      "missing",
          "x/missing", "a/x/nothing", "/deep.bin",  ".",          "..",        "../top.bin"}) {
        std::string dir = root_;
        // The same sentinel on both sides, so the sizes match whenever both leave it alone and
        // whenever both write it.
        unsigned walked = 11;
        const bool expected = SearchFileInTree(name, dir, &walked, nullptr);
        unsigned size = 11;
        EXPECT_EQ(search.Find(name, &size), expected) << name;
        EXPECT_EQ(size, walked) << name;
    }
    std::string missingRoot = root_ + "/nowhere";
    // A start directory that does not exist finds nothing.
    EXPECT_FALSE(TreeSearch(missingRoot).Find("top.bin", nullptr));
}

// Drive-form starting directories go through the drive table; the result keeps the drive form.
TEST_F(TreeSearchTest, DriveFormPathsMapThroughTheDriveTable) {
    File("Games/Root/data/font.bin", 16);
    // Drive entries are kept in the scratch settings for this test only.
    const kit_test::ScratchSettings settings(root_ + "/hives");
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = 'Q';
    entry.mountPoint = root_;
    entry.backend = platform::VolumeBackend::Image;
    // Maps the letter Q to the scratch root, so "Q:\Games\Root" stands for root_/Games/Root.
    ASSERT_TRUE(platform::setDriveEntry(store, entry));

    auto dir = Exact("Q:\\Games\\Root", kPathBufferSize);
    unsigned size = 0;
    EXPECT_NE(FindFileInTree("font.bin", dir.get(), &size), 0);
    // The found path is written back in drive form with backslashes, not as the native path it
    // maps to.
    EXPECT_STREQ(dir.get(), "Q:\\Games\\Root\\data\\font.bin");
    auto direct = Exact("Q:\\Games\\Root\\data", kPathBufferSize);
    EXPECT_NE(FindFileInTree("font.bin", direct.get(), &size), 0);
    // Only the direct find reports the file's 16 bytes.
    EXPECT_EQ(size, 16u);
}

}  // namespace
