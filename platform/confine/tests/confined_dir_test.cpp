#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/confine/confined_dir.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace platform::confine {
namespace {

namespace fs = std::filesystem;

class ConfinedDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(top_ / "root" / "sub");
        fs::create_directories(top_ / "outside");
        kit_test::writeFile(top_ / "outside" / "secret", "secret");
        ASSERT_TRUE(root_.open((top_ / "root").string()).ok());
    }
    // Writes text through the confined directory; returns the errno of a failure, 0 on success.
    int put(const std::string& name, const std::string& text, ConfinedDir::WriteMode mode) {
        const Result<std::FILE*> f = root_.openForWrite(name, mode);
        if (!f) {
            EXPECT_NE(f.status().errorNumber(), 0) << name;
            return f.status().errorNumber();
        }
        std::fputs(text.c_str(), *f);
        std::fclose(*f);
        return 0;
    }

    kit_test::ScratchDir scratch_{"confine"};
    fs::path top_ = scratch_.path();
    ConfinedDir root_;
};

TEST_F(ConfinedDirTest, WritesReplacesAndAppends) {
    EXPECT_EQ(put("sub/f", "first", ConfinedDir::WriteMode::Replace), 0);
    EXPECT_EQ(put("sub//./f", "+more", ConfinedDir::WriteMode::Append), 0);
    EXPECT_EQ(kit_test::readFile(top_ / "root" / "sub" / "f"), "first+more");
    EXPECT_EQ(put("sub/f", "x", ConfinedDir::WriteMode::Replace), 0);
    EXPECT_EQ(kit_test::readFile(top_ / "root" / "sub" / "f"), "x");
}

// A second name of a file outside the root, planted inside it, never carries a write out of the
// root: Replace makes the file anew under the name, Append refuses the file.
TEST_F(ConfinedDirTest, AHardLinkToAFileOutsideTheRootIsNeverWrittenThrough) {
    const fs::path secret = top_ / "outside" / "secret";
    const fs::path planted = top_ / "root" / "sub" / "planted";
    ASSERT_EQ(::link(secret.c_str(), planted.c_str()), 0);
    EXPECT_EQ(put("sub/planted", "appended", ConfinedDir::WriteMode::Append), EMLINK);
    EXPECT_EQ(kit_test::readFile(secret), "secret");

    EXPECT_EQ(put("sub/planted", "replaced", ConfinedDir::WriteMode::Replace), 0);
    EXPECT_EQ(kit_test::readFile(planted), "replaced");
    EXPECT_EQ(kit_test::readFile(secret), "secret");
    EXPECT_EQ(fs::hard_link_count(secret), 1u);
    EXPECT_EQ(put("sub/planted", "+more", ConfinedDir::WriteMode::Append), 0);
    EXPECT_EQ(kit_test::readFile(planted), "replaced+more");
}

// Where the name cannot be deleted (a directory this user may not write), Replace cuts the file in
// place, unless it has another name. Root may delete anything, so it runs as nobody in a child.
TEST_F(ConfinedDirTest, WhereTheNameCannotBeDeletedOnlyAFileOfOneNameIsCut) {
    const fs::path secret = top_ / "outside" / "secret";
    const fs::path locked = top_ / "root" / "locked";
    fs::create_directory(locked);
    kit_test::writeFile(locked / "single", "old content");
    ASSERT_EQ(::link(secret.c_str(), (locked / "planted").c_str()), 0);
    for (const fs::path& file : {secret, locked / "single"}) fs::permissions(file, fs::perms(0666));
    fs::permissions(locked, fs::perms(0555));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        int failures = 0;
        if (put("locked/planted", "overwritten", ConfinedDir::WriteMode::Replace) != EMLINK) failures |= 1;
        if (put("locked/single", "new", ConfinedDir::WriteMode::Replace) != 0) failures |= 2;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(locked, fs::perms(0755));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the linked file was not refused, 2: the single one was not written";
    EXPECT_EQ(kit_test::readFile(secret), "secret");
    EXPECT_EQ(kit_test::readFile(locked / "single"), "new");
}

TEST_F(ConfinedDirTest, RefusesNamesLinksOnTheWayAndSpecialFiles) {
    fs::create_directory_symlink(top_ / "outside", top_ / "root" / "dirlink");
    ASSERT_EQ(mkfifo((top_ / "root" / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((top_ / "root" / "sub" / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c :
         {Case{"../outside/secret", EINVAL}, Case{"sub/../../outside/secret", EINVAL}, Case{"/etc/passwd", EINVAL},
          Case{"", EINVAL}, Case{"a\nb", EINVAL}, Case{"dirlink/secret", ENOTDIR}, Case{"sub", EISDIR},
          Case{"sub/", EISDIR}, Case{"fifo", EINVAL}, Case{"sub/fifo", EINVAL}, Case{"missing/f", ENOENT}}) {
        EXPECT_EQ(put(c.name, "overwritten", ConfinedDir::WriteMode::Replace), c.error) << c.name;
        EXPECT_EQ(put(c.name, "appended", ConfinedDir::WriteMode::Append), c.error) << c.name;
    }
    EXPECT_EQ(kit_test::readFile(top_ / "outside" / "secret"), "secret");
    EXPECT_FALSE(fs::exists(top_ / "root" / "a\nb"));
    // What was refused stays where it stood.
    EXPECT_TRUE(fs::is_fifo(top_ / "root" / "fifo"));
    EXPECT_TRUE(fs::is_fifo(top_ / "root" / "sub" / "fifo"));
    EXPECT_TRUE(fs::is_directory(top_ / "root" / "sub"));
}

// A symbolic link at the name: Append refuses it; Replace deletes the link itself and makes the
// file anew at the name, so that what the link names, inside the root or outside it, is never
// written or removed.
TEST_F(ConfinedDirTest, ALinkAtTheNameIsReplacedNeverFollowed) {
    kit_test::writeFile(top_ / "root" / "inside", "inside");
    const struct {
        const char* name;
        fs::path target;      // what the link names
        const char* content;  // of the target, empty when there is none
    } links[] = {
        {"filelink", top_ / "outside" / "secret", "secret"},
        {"sub/relative", "../inside", "inside"},
        {"dangling", top_ / "outside" / "missing", ""},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        const fs::path at = top_ / "root" / l.name;
        fs::create_symlink(l.target, at);
        const fs::path named = l.target.is_absolute() ? l.target : at.parent_path() / l.target;
        EXPECT_EQ(put(l.name, "appended", ConfinedDir::WriteMode::Append), ELOOP);
        EXPECT_TRUE(fs::is_symlink(at));

        EXPECT_EQ(put(l.name, "new data", ConfinedDir::WriteMode::Replace), 0);
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_TRUE(fs::is_regular_file(at));
        EXPECT_EQ(kit_test::readFile(at), "new data");
        if (*l.content != '\0') {
            EXPECT_EQ(kit_test::readFile(named), l.content);
        } else {
            EXPECT_FALSE(fs::exists(named));
        }
    }
}

TEST_F(ConfinedDirTest, ModificationTimeOfAnOpenFile) {
    const Result<std::FILE*> f = root_.openForWrite("t", ConfinedDir::WriteMode::Replace);
    ASSERT_TRUE(f);
    const Result<std::time_t> mtime = modificationTime(*f);
    ASSERT_TRUE(mtime);
    struct stat st {};
    stat((top_ / "root" / "t").c_str(), &st);
    EXPECT_EQ(*mtime, st.st_mtime);
    std::fclose(*f);
    EXPECT_FALSE(modificationTime(nullptr).ok());
}

}  // namespace
}  // namespace platform::confine
