/*
 * Tests openForReading and readWholeFile against real files. One regular file is read back. Then a
 * table of paths that are not regular files, or do not exist, must each be refused by both calls
 * with a given code and errno. The second test checks readWholeFile's size limit, an empty file,
 * and a read error on a file that stats as regular.
 */
#include "platform/base/read_file.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/testing/scratch_dir.h"

namespace {

using platform::StatusCode;

// bind creates the socket's file at socketPath, so the path names a socket node for the refusal
// table.
TEST(ReadFile, OpensRegularFilesOnly) {
    kit_test::ScratchDir dir("readfile");
    const std::string file = dir.write("a.txt", "abc");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    platform::Result<std::FILE*> opened = platform::openForReading(file);
    ASSERT_TRUE(opened) << opened.status();
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, *opened), 3u);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(*opened);

    struct Case {
        std::string path;
        StatusCode code;
        int errorNumber;
    };
    // A socket stands apart from the others: it is expected as Failed with ENXIO, where the
    // directory, fifo and device are InvalidArgument. An empty path is expected to fail like a
    // missing file, with ENOENT.
    const Case refused[] = {
        {dir.path(), StatusCode::InvalidArgument, EISDIR},
        {fifo, StatusCode::InvalidArgument, EINVAL},  // refused at once, no writer awaited
        {"/dev/null", StatusCode::InvalidArgument, EINVAL},
        {socketPath, StatusCode::Failed, ENXIO},
        {dir.file("missing"), StatusCode::NotFound, ENOENT},
        {"", StatusCode::NotFound, ENOENT},
    };
    for (const Case& c : refused) {
        platform::Result<std::FILE*> r = platform::openForReading(c.path);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.code(), c.code) << c.path;
        EXPECT_EQ(r.status().errorNumber(), c.errorNumber) << c.path;
        // readWholeFile must refuse every path that openForReading refuses.
        EXPECT_FALSE(platform::readWholeFile(c.path)) << c.path;
    }
    ::close(listener);
}

TEST(ReadFile, WholeFileTellsAReadErrorFromTheEnd) {
    kit_test::ScratchDir dir("readfile");
    const std::string big = dir.makeFile("big", 200000);
    platform::Result<std::string> whole = platform::readWholeFile(big);
    ASSERT_TRUE(whole) << whole.status();
    EXPECT_EQ(whole->size(), 200000u);
    // The limit is inclusive: 200000 bytes fit a limit of 200000, while 199999 gives TooLong.
    EXPECT_EQ(platform::readWholeFile(big, 200000).valueOr("").size(), 200000u);
    EXPECT_EQ(platform::readWholeFile(big, 199999).code(), StatusCode::TooLong);
    // An empty file gives an empty string, not the fallback "x", so it counts as success.
    EXPECT_EQ(platform::readWholeFile(dir.write("empty", "")).valueOr("x"), "");

    // The memory file of a process stats as a regular file, and reading it from offset 0 fails.
    platform::Result<std::string> failing = platform::readWholeFile("/proc/self/mem");
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.code(), StatusCode::Failed);
    EXPECT_EQ(failing.status().errorNumber(), EIO);
}

}  // namespace
