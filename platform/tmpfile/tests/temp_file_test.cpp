#include "platform/tmpfile/temp_file.h"

#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_[0] = env("TMPDIR");
        saved_[1] = env("TEMP");
    }
    void TearDown() override {
        restore("TMPDIR", saved_[0]);
        restore("TEMP", saved_[1]);
    }
    static std::optional<std::string> env(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static std::string contents(const fs::path& path) { return kit_test::readFile(path.string()); }
    kit_test::ScratchDir scratch_{"temp-file-test"};
    fs::path dir_ = scratch_.path();
    std::optional<std::string> saved_[2];
};

TEST_F(TempFileTest, DirectoryComesFromTmpdirThenTempThenSlashTmp) {
    struct Case {
        const char* tmpdir;  // null: unset
        const char* temp;
        std::string expected;
    } cases[] = {
        {"/a", "/b", "/a"},    {"", "/b", "/b"},  // empty variables are skipped
        {nullptr, "/b", "/b"}, {nullptr, "", "/tmp"}, {nullptr, nullptr, "/tmp"},
    };
    for (const auto& c : cases) {
        restore("TMPDIR", c.tmpdir ? std::optional<std::string>(c.tmpdir) : std::nullopt);
        restore("TEMP", c.temp ? std::optional<std::string>(c.temp) : std::nullopt);
        EXPECT_EQ(platform::tempDirectory(), c.expected);
    }
}

TEST_F(TempFileTest, CreatedExclusivelyPrivatelyAndRemovedAtTheEnd) {
    ::setenv("TMPDIR", dir_.c_str(), 1);
    std::string first, second, kept;
    {
        auto a = platform::TempFile::create("__KVX_cmd_");
        auto b = platform::TempFile::create("__KVX_cmd_");
        ASSERT_TRUE(a && b);
        first = a->path();
        second = b->path();
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), dir_);
        EXPECT_EQ(fs::path(first).filename().string().rfind("__KVX_cmd_", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        ASSERT_EQ(::write(a->fd(), "x", 1), 1);
        a->closeDescriptor();
        EXPECT_TRUE(fs::exists(first));  // closing keeps the file

        auto c = platform::TempFile::create("keep-");
        ASSERT_TRUE(c);
        kept = c->path();
        c->keep();

        auto moved = std::move(*b);
        EXPECT_EQ(moved.path(), second);
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(kept));

    const auto refused = platform::TempFile::create("a/b");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.code(), platform::StatusCode::InvalidArgument);
    const auto missing = platform::TempFile::createIn((dir_ / "missing").string(), "x");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.code(), platform::StatusCode::NotFound);
    EXPECT_EQ(missing.status().errorNumber(), ENOENT);

    auto beside = platform::TempFile::createBeside((dir_ / "layout.vxq").string());
    ASSERT_TRUE(beside);
    EXPECT_EQ(fs::path(beside->path()).parent_path(), dir_);
    EXPECT_EQ(fs::path(beside->path()).filename().string().rfind(".layout.vxq.", 0), 0u);
}

TEST_F(TempFileTest, AtomicReplaceKeepsTheOldFileOnFailure) {
    const fs::path dest = dir_ / "layout.vxq";
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), std::string_view("first\r\n")));
    EXPECT_EQ(contents(dest), "first\r\n");
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0644));
    ::umask(oldMask);

    ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), std::string_view("second")));
    EXPECT_EQ(contents(dest), "second");
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0640));  // the old mode stays

    const platform::Status givenUp = platform::atomicReplace(dest.string(), [](std::FILE* f) {
        std::fputs("half of a new file", f);
        return false;  // the writer gives up
    });
    EXPECT_FALSE(givenUp.ok());
    EXPECT_EQ(givenUp.errorNumber(), EIO);
    EXPECT_EQ(contents(dest), "second");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary file left behind

    const platform::Status noDirectory = platform::atomicReplace((dir_ / "missing" / "x").string(), "x");
    EXPECT_EQ(noDirectory.code(), platform::StatusCode::NotFound);
    EXPECT_EQ(noDirectory.errorNumber(), ENOENT);
    // A destination whose name is as long as a file name may be is replaced all the same.
    const fs::path longName = dir_ / std::string(255, 'n');
    ASSERT_TRUE(platform::atomicReplace(longName.string(), std::string_view("old")));
    const platform::Status replaced = platform::atomicReplace(longName.string(), std::string_view("new"));
    ASSERT_TRUE(replaced.ok()) << replaced.describe();
    EXPECT_EQ(contents(longName), "new");
    fs::remove(longName);

    fs::create_directory(dir_ / "adir");
    EXPECT_FALSE(platform::atomicReplace((dir_ / "adir").string(), std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
}

TEST_F(TempFileTest, AtomicReplaceTakesAGivenModeAndTemporaryName) {
    const fs::path dest = dir_ / "unit.service";
    ASSERT_TRUE(platform::atomicReplace(dest.string(), "one", platform::ReplaceOptions::withMode(0600)).ok());
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0600));
    ASSERT_EQ(::chmod(dest.c_str(), 0666), 0);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), "two", platform::ReplaceOptions::withMode(0644)).ok());
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0644));  // the given mode, not the old one
    EXPECT_EQ(contents(dest), "two");

    // The temporary file carries the given prefix while it is written.
    std::string seen;
    ASSERT_TRUE(platform::atomicReplace(
                    dest.string(),
                    [&](std::FILE*) {
                        for (const auto& entry : fs::directory_iterator(dir_)) {
                            if (entry.path() != dest) seen = entry.path().filename().string();
                        }
                        return true;
                    },
                    platform::ReplaceOptions::withTempPrefix("KVX"))
                    .ok());
    EXPECT_EQ(seen.rfind("KVX", 0), 0u);
    EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
