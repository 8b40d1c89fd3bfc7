#include <gtest/gtest.h>

#include <sys/stat.h>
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

TEST_F(ConfinedDirTest, WritesTruncatesInPlaceAndAppends) {
    EXPECT_EQ(put("sub/f", "first", ConfinedDir::WriteMode::Truncate), 0);
    EXPECT_EQ(put("sub//./f", "+more", ConfinedDir::WriteMode::Append), 0);
    EXPECT_EQ(kit_test::readFile(top_ / "root" / "sub" / "f"), "first+more");
    struct stat before {};
    stat((top_ / "root" / "sub" / "f").c_str(), &before);
    EXPECT_EQ(put("sub/f", "x", ConfinedDir::WriteMode::Truncate), 0);
    struct stat after {};
    stat((top_ / "root" / "sub" / "f").c_str(), &after);
    EXPECT_EQ(kit_test::readFile(top_ / "root" / "sub" / "f"), "x");
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(ConfinedDirTest, RefusesNamesLinksAndSpecialFiles) {
    fs::create_directory_symlink(top_ / "outside", top_ / "root" / "dirlink");
    fs::create_symlink(top_ / "outside" / "secret", top_ / "root" / "filelink");
    fs::create_symlink("../outside/secret", top_ / "root" / "sub" / "relative");
    ASSERT_EQ(mkfifo((top_ / "root" / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c : {Case{"../outside/secret", EINVAL}, Case{"sub/../../outside/secret", EINVAL},
                          Case{"/etc/passwd", EINVAL}, Case{"", EINVAL}, Case{"a\nb", EINVAL},
                          Case{"dirlink/secret", ENOTDIR}, Case{"filelink", ELOOP}, Case{"sub/relative", ELOOP},
                          Case{"sub", EISDIR}, Case{"sub/", EISDIR}, Case{"fifo", ENXIO}, Case{"missing/f", ENOENT}}) {
        EXPECT_EQ(put(c.name, "overwritten", ConfinedDir::WriteMode::Truncate), c.error) << c.name;
    }
    EXPECT_EQ(kit_test::readFile(top_ / "outside" / "secret"), "secret");
    EXPECT_FALSE(fs::exists(top_ / "root" / "a\nb"));
}

TEST_F(ConfinedDirTest, ModificationTimeOfAnOpenFile) {
    const Result<std::FILE*> f = root_.openForWrite("t", ConfinedDir::WriteMode::Truncate);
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
