/*
 * Tests TmpFile, which makes an empty file with mode 0600 in the temporary directory, opens it for
 * update, and removes it when destroyed. The file must also go after Close, when an enclosing
 * constructor throws, and when Ctrl-C ends the program. The fixture makes a scratch directory and
 * points TEMP at it with TMPDIR unset, so each test can finish by checking that the directory is
 * empty again. Creation failures are expected as a thrown unsigned long holding the system error
 * number.
 */
#include "common/tmp_file.h"

#include "platform/console/console.h"
#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the temporary directory at a fresh directory through TEMP (TMPDIR unset).
class TmpFileTest : public ::testing::Test {
protected:
    bool DirectoryIsEmpty() const { return fs::is_empty(dir_); }

    // Members are built in declaration order, so dir_ reads the path of the scratch directory
    // already made before TEMP is pointed at it.
    kit_test::ScratchDir scratch_{"common-tmp"};
    std::string dir_ = scratch_.path();
    kit_test::ScopedEnv tmpdir_{"TMPDIR", std::nullopt};
    kit_test::ScopedEnv temp_{"TEMP", dir_};
};

TEST_F(TmpFileTest, MadeEmptyAndOpenForUpdateInTheTemporaryDirectory) {
    std::string name;
    {
        TmpFile one("__KVX_cmd_");
        // A second object with the same prefix must get a different name.
        TmpFile two("__KVX_cmd_");
        name = one.GetName();
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir_));
        // rfind at position 0 checks that the file name starts with the prefix.
        EXPECT_EQ(fs::path(name).filename().string().rfind("__KVX_cmd_", 0), 0u);
        EXPECT_NE(name, std::string(two.GetName()));
        EXPECT_EQ(fs::file_size(name), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        // Masking with 0777 drops the file-type bits, so only the owner's read and write bits must
        // remain.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        ASSERT_NE(one.GetFile(), nullptr);
        std::fputs("[CommandLine]\n", one.GetFile());
        // The write left the position at the end, so rewind is needed before reading the line back
        // through the same update stream.
        std::rewind(one.GetFile());
        char line[32] = "";
        ASSERT_NE(std::fgets(line, sizeof line, one.GetFile()), nullptr);
        EXPECT_STREQ(line, "[CommandLine]\n");

        one.Close();
        EXPECT_EQ(one.GetFile(), nullptr);
        EXPECT_TRUE(fs::exists(name));
        // Open closes any current stream and reopens the same name in the given mode; the stream
        // it returns is the one GetFile then reports.
        std::FILE* again = one.Open("r");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(one.GetFile(), again);
        ASSERT_NE(std::fgets(line, sizeof line, again), nullptr);
        EXPECT_STREQ(line, "[CommandLine]\n");
        one.Close();  // closed before the destructor: still removed
    }
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(DirectoryIsEmpty());
}

TEST_F(TmpFileTest, NoFileLeftWhenTheOwnerThrows) {
    struct Owner {
        // The member is fully constructed before the constructor body throws, so its destructor
        // runs during unwinding and must remove the file.
        TmpFile file{"own"};
        Owner() { throw std::runtime_error("owner failed"); }
    };
    EXPECT_THROW(Owner(), std::runtime_error);
    EXPECT_TRUE(DirectoryIsEmpty());

    auto useThenThrow = [] {
        TmpFile file("use");
        std::fputs("data", file.GetFile());
        // The written data may still be buffered when the exception leaves; the destructor must
        // close and remove the file anyway.
        throw 42;
    };
    EXPECT_THROW(useThenThrow(), int);
    EXPECT_TRUE(DirectoryIsEmpty());
}

TEST_F(TmpFileTest, MissingDirectoryThrowsTheSystemError) {
    // A TEMP naming a missing directory must make creation fail with ENOENT, caught below as an
    // unsigned long.
    kit_test::setEnv("TEMP", dir_ + "/does-not-exist");
    try {
        TmpFile file("x");
        FAIL() << "made " << file.GetName();
    } catch (unsigned long error) {
        EXPECT_EQ(error, static_cast<unsigned long>(ENOENT));
    }
    kit_test::setEnv("TEMP", dir_);
    // A prefix containing a slash must also be rejected with a thrown error, leaving nothing in
    // the directory.
    EXPECT_THROW(TmpFile("bad/prefix"), unsigned long);
    EXPECT_TRUE(DirectoryIsEmpty());
}

// Ctrl-C ends a program without running destructors; the break handler removes the file then.
TEST_F(TmpFileTest, CtrlCRemovesTheFile) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child installs the break handlers, makes the file, sends its name through the pipe and
    // raises SIGINT. No destructor runs, so only the handler can remove the file.
    if (child == 0) {
        ::close(pipeFds[0]);
        platform::installBreakHandlers(200, 201);
        TmpFile file("brk");
        const std::string name = std::string(file.GetName()) + "\n";
        if (::write(pipeFds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
            ::_exit(3);
        }
        ::raise(SIGINT);
        ::_exit(4);
    }
    ::close(pipeFds[1]);
    std::string name;
    char c;
    // The name is read byte by byte up to the newline. If the child dies before writing, name
    // stays empty and the check below fails.
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        name.push_back(c);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 200 shows that the handler ended the child with the first value given to
    // installBreakHandlers, not through the _exit(4) after raise.
    EXPECT_EQ(WEXITSTATUS(status), 200);
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(DirectoryIsEmpty());
}

}  // namespace
