/*
 * Tests makeDirectories, removeFile and removeDirectoryIfEmpty against a real filesystem, each
 * case in its own ScratchDir. Results are checked by looking at disk: modeOf reads the permission
 * bits, and fs:: calls test whether a path is still there. Umask pins the process umask for one
 * scope, so the mode checks do not depend on how the test was started. Failures are checked by
 * their errno and by the path named in the message.
 */
#include "platform/base/directories.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// lstat looks at a link itself, not at what it names. The 07777 mask keeps the permission bits
// plus setuid, setgid and sticky, and drops the file-type bits. A failed lstat gives 0, which no
// test expects.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// The umask in force for the life of the object.
class Umask {
public:
    // umask returns the mask it replaced, and the destructor puts that mask back. Copying is
    // deleted so the old mask is restored only once.
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// Only umask 077 would change a plain mkdir with mode 0751 (0751 & ~077 = 0700), while 0 and 022
// leave it as 0751. Expecting 0751 under all three masks shows the mode asked for is applied
// whatever the umask. The parents a and a/b are expected at 0755 under every mask.
TEST(Directories, MakesTheMissingChainWithTheModeAskedForWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        // A fresh scratch directory each round means a/b/c is made anew every time. The Umask is
        // declared after it, so it is destroyed first and the mask is restored before the
        // directory goes.
        kit_test::ScratchDir scratch("directories-test");
        const Umask umask(mask);
        const std::string last = scratch.file("a/b/c");
        ASSERT_TRUE(platform::makeDirectories(last, 0751)) << "umask " << mask;
        EXPECT_EQ(modeOf(last), 0751u) << "umask " << mask;
        EXPECT_EQ(modeOf(scratch.file("a")), 0755u) << "umask " << mask;
        EXPECT_EQ(modeOf(scratch.file("a/b")), 0755u) << "umask " << mask;
    }
}

// A directory that is already there is accepted, and its mode 0700 is not changed to the 0755
// asked for.
TEST(Directories, LeavesADirectoryThatIsThereAsItIsAndRefusesAnythingElse) {
    kit_test::ScratchDir scratch("directories-test");
    const std::string there = scratch.makeDir("there");
    ASSERT_EQ(::chmod(there.c_str(), 0700), 0);
    EXPECT_TRUE(platform::makeDirectories(there, 0755));
    EXPECT_EQ(modeOf(there), 0700u);

    // A regular file where a directory is wanted, whether as the last part or as a parent, fails
    // with ENOTDIR, and the message names the file.
    const std::string file = scratch.write("file", "x");
    const platform::Status atFile = platform::makeDirectories(file, 0755);
    EXPECT_EQ(atFile.errorNumber(), ENOTDIR);
    EXPECT_NE(atFile.message().find(file), std::string::npos) << atFile.message();
    const platform::Status belowFile = platform::makeDirectories(file + "/below", 0755);
    EXPECT_EQ(belowFile.errorNumber(), ENOTDIR);
    EXPECT_NE(belowFile.message().find(file), std::string::npos) << belowFile.message();
}

// Removing a link takes away only the link. Removing a path where nothing exists counts as
// success.
TEST(Directories, RemovesAFileOrALinkAndTakesNothingThereForDone) {
    kit_test::ScratchDir scratch("directories-test");
    const std::string file = scratch.write("file", "x");
    const std::string link = scratch.file("link");
    fs::create_symlink(file, link);
    EXPECT_TRUE(platform::removeFile(link));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(file));  // what the link named stays
    EXPECT_TRUE(platform::removeFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(platform::removeFile(file));  // nothing there any more

    // A directory is refused with the message "cannot delete <path>", and it stays in place.
    const std::string directory = scratch.makeDir("directory");
    const platform::Status refused = platform::removeFile(directory);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "cannot delete " + directory) << refused;
    EXPECT_TRUE(fs::is_directory(directory));
}

// The bool in the Result separates "left because not empty" (ok, false) from "removed" (ok, true).
// A missing directory is a failure with ENOENT.
TEST(Directories, RemovesADirectoryOnlyWhenItIsEmpty) {
    kit_test::ScratchDir scratch("directories-test");
    const std::string full = scratch.makeDir("full");
    scratch.write("full/kept", "x");
    const platform::Result<bool> kept = platform::removeDirectoryIfEmpty(full);
    ASSERT_TRUE(kept.ok()) << kept.status();
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(fs::exists(full + "/kept"));

    const std::string empty = scratch.makeDir("empty");
    const platform::Result<bool> gone = platform::removeDirectoryIfEmpty(empty);
    ASSERT_TRUE(gone.ok()) << gone.status();
    EXPECT_TRUE(*gone);
    EXPECT_FALSE(fs::exists(empty));

    const platform::Result<bool> missing = platform::removeDirectoryIfEmpty(empty);
    EXPECT_EQ(missing.status().errorNumber(), ENOENT);
    EXPECT_EQ(missing.status().message(), "cannot delete " + empty);
}

}  // namespace
