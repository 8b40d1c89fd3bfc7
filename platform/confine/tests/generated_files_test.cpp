/*
 * Drives removeGeneratedFiles over trees built on disk and checks both the report's counts and
 * what is left on disk afterwards. Each test makes its own ScratchDir, so no tree is shared
 * between tests, and endsInPyc decides every match. The cases cover a tree mixing links, a
 * matching directory, and hidden and read-only files; a root that is a link or missing; a file in
 * a read-only directory; and mounts below the tree. The last two depend on the effective user and
 * skip otherwise.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/base/error_text.h"
#include "platform/confine/generated_files.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace platform::confine {
namespace {

namespace fs = std::filesystem;

// At least one character must come before the suffix: "a.pyc" (5 characters) matches, a bare
// ".pyc" (4) does not.
bool endsInPyc(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".pyc"; }

TEST(GeneratedFiles, RemovesMatchingFilesOnlyAndStaysInsideTheTree) {
    kit_test::ScratchDir scratch("generated");
    const fs::path top = scratch.path();
    kit_test::writeFile(top / "tree" / "a.pyc", "x");
    kit_test::writeFile(top / "tree" / "keep.py", "x");
    kit_test::writeFile(top / "tree" / "deep" / "er" / "b.pyc", "x");
    kit_test::writeFile(top / "tree" / "readonly.pyc", "x");
    fs::permissions(top / "tree" / "readonly.pyc", fs::perms::owner_read);
    kit_test::writeFile(top / "tree" / ".hidden.pyc", "x");
    fs::permissions(top / "tree" / ".hidden.pyc", fs::perms::owner_read);
    fs::create_directories(top / "tree" / "dir.pyc");
    kit_test::writeFile(top / "tree" / "dir.pyc" / "inner.pyc", "x");
    kit_test::writeFile(top / "outside" / "o.pyc", "x");
    fs::create_directory_symlink(top / "outside", top / "tree" / "link");
    fs::create_symlink(top / "outside" / "o.pyc", top / "tree" / "filelink.pyc");

    RemovalReport report;
    ASSERT_TRUE(removeGeneratedFiles((top / "tree").string(), endsInPyc, &report));
    // The four are a.pyc, deep/er/b.pyc, readonly.pyc and dir.pyc/inner.pyc. The one kept is the
    // hidden read-only .hidden.pyc. The two links and the directory dir.pyc are in neither count.
    EXPECT_EQ(report.removed, 4);
    EXPECT_EQ(report.kept, 1);
    for (const char* gone : {"a.pyc", "deep/er/b.pyc", "readonly.pyc", "dir.pyc/inner.pyc"})
        EXPECT_FALSE(fs::exists(top / "tree" / gone)) << gone;
    for (const char* kept : {"keep.py", ".hidden.pyc", "dir.pyc", "link", "filelink.pyc"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(top / "tree" / kept))) << kept;
    EXPECT_TRUE(fs::exists(top / "outside" / "o.pyc"));
}

TEST(GeneratedFiles, ARootThatIsALinkOrMissingIsRefused) {
    kit_test::ScratchDir scratch("generated");
    const fs::path top = scratch.path();
    kit_test::writeFile(top / "real" / "a.pyc", "x");
    fs::create_directory_symlink(top / "real", top / "link");
    EXPECT_FALSE(removeGeneratedFiles((top / "link").string(), endsInPyc).ok());
    EXPECT_EQ(removeGeneratedFiles((top / "missing").string(), endsInPyc).code(), StatusCode::NotFound);
    EXPECT_TRUE(fs::exists(top / "real" / "a.pyc"));
}

// A file that cannot go (its directory is read-only) is counted as kept and left as it was.
TEST(GeneratedFiles, AFileThatCannotGoKeepsItsMode) {
    // Run as root, the removal would succeed and the kept count of one would never be reached.
    if (::geteuid() == 0) GTEST_SKIP() << "root removes files from a read-only directory";
    kit_test::ScratchDir scratch("generated");
    const fs::path dir = scratch.path() + "/locked";
    kit_test::writeFile(dir / "readonly.pyc", "x");
    fs::permissions(dir / "readonly.pyc", fs::perms::owner_read);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    RemovalReport report;
    const Status outcome = removeGeneratedFiles(dir.string(), endsInPyc, &report);
    // The mode is read, and the directory made writable again, before any ASSERT, since a failing
    // ASSERT returns at once and would leave the scratch directory impossible to remove.
    const fs::perms mode = fs::status(dir / "readonly.pyc").permissions();
    fs::permissions(dir, fs::perms::owner_all);  // so that the scratch directory can go
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(report.removed, 0);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(mode, fs::perms::owner_read);
}

// A file system mounted somewhere below the tree is not part of it, whether a directory of the same
// file system bound there (the same device number) or a file system of its own: nothing in it goes.
TEST(GeneratedFiles, AMountBelowTheTreeIsNotEntered) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    struct Case {
        const char* what;
        std::function<int(const fs::path& source, const fs::path& target)> mount;
    } cases[] = {
        {"a bind mount",
         [](const fs::path& source, const fs::path& target) {
             return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
         }},
        {"a tmpfs", [](const fs::path&,
                       const fs::path& target) { return ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::ScratchDir scratch("generated");
        const fs::path top = scratch.path();
        kit_test::writeFile(top / "tree" / "a.pyc", "x");
        kit_test::writeFile(top / "tree" / "sub" / "b.pyc", "x");
        fs::create_directories(top / "tree" / "sub" / "mounted");
        fs::create_directories(top / "other");
        // GTEST_SKIP returns from the test function, so a mount refused in the first case skips
        // the second case as well.
        if (c.mount(top / "other", top / "tree" / "sub" / "mounted") != 0) {
            GTEST_SKIP() << "cannot mount here: " << platform::errorText(errno);
        }
        // Declared after scratch, so it is destroyed first: the mount is detached before the
        // scratch directory goes, at the end of each pass or on a failed ASSERT.
        struct Unmount {
            fs::path path;
            ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
        } unmount{top / "tree" / "sub" / "mounted"};
        // Written after mounting, so these files land on the mounted file system (for the bind
        // mount, in other), not in the directory it covers.
        kit_test::writeFile(top / "tree" / "sub" / "mounted" / "c.pyc", "x");
        kit_test::writeFile(top / "tree" / "sub" / "mounted" / "deep" / "d.pyc", "x");

        RemovalReport report;
        ASSERT_TRUE(removeGeneratedFiles((top / "tree").string(), endsInPyc, &report));
        // Only a.pyc and sub/b.pyc go. The files under the mount count neither as removed nor as
        // kept, because the walk never enters it.
        EXPECT_EQ(report.removed, 2);
        EXPECT_EQ(report.kept, 0);
        EXPECT_FALSE(fs::exists(top / "tree" / "a.pyc"));
        EXPECT_FALSE(fs::exists(top / "tree" / "sub" / "b.pyc"));
        EXPECT_TRUE(fs::exists(top / "tree" / "sub" / "mounted" / "c.pyc"));
        EXPECT_TRUE(fs::exists(top / "tree" / "sub" / "mounted" / "deep" / "d.pyc"));
    }
}

}  // namespace
}  // namespace platform::confine
