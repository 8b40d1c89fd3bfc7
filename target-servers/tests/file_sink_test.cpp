/*
 * Runs FileSinkHandler end to end through the shared server fixture. Each test builds console
 * messages with the fake console client, sends them over one or more connections, then checks the
 * files in a scratch root, the captured output and error text, and the drop lines. The fixture
 * opens the confined root in SetUp, before any message is served. The tests cover replace and
 * append, the summary format, hard and symbolic links, name confinement, full 32-byte names, large
 * and cut-off data, bad magic and a failed write.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "server_fixture.h"
#include "target-servers/file_sink.h"
#include "tools/fake-console-client/fake_console_client.h"

namespace target_servers {
namespace {

using fake_console::Bytes;
using fake_console::concat;
using fake_console::ConsoleClient;
using testing::CapturedStreams;
using testing::kDropLine;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Text after the last newline is dropped: "a\nb" gives only "a".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class FileSinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.open(dir_.path()).ok()); }

    // Sends each message set on its own connection, then lets the server end.
    void serve(const std::vector<Bytes>& connections) {
        testing::serve_each(handler_, captured_.streams(), connections);
    }

    kit_test::ScratchDir dir_{"sinktest"};
    platform::confine::ConfinedDir root_;
    CapturedStreams captured_;
    // Declared after root_ and captured_, so both exist when the handler binds to them.
    FileSinkHandler handler_{root_, captured_.streams()};
};

TEST_F(FileSinkTest, ReplaceThenAppendThenReplaceAgainAndSummaryLines) {
    // The second message's append value is 7, so it appends like any other nonzero value.
    serve({concat({fake_console::file_message("log.txt", bytes_of("abc"), 0),
                   fake_console::file_message("log.txt", bytes_of("defg"), 7),
                   fake_console::file_message("empty.bin", {}, 0)})});
    EXPECT_EQ(kit_test::readFile(dir_.file("log.txt")), "abcdefg");
    ASSERT_TRUE(testing::file_exists(dir_.file("empty.bin")));
    EXPECT_EQ(kit_test::readFile(dir_.file("empty.bin")), "");

    std::vector<std::string> lines = lines_of(captured_.out());
    // Three summaries, then the drop line when the single connection ends.
    ASSERT_EQ(lines.size(), 4u) << captured_.out();
    // Matches ctime's 24-character date followed by the ", " that opens the length column.
    const std::regex time_prefix(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}, )");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::regex_search(lines[i], time_prefix)) << lines[i];
    }
    // Past the date, the length 3 prints as seven blanks and a digit.
    EXPECT_EQ(lines[0].substr(24), ",        3, 0, log.txt");
    EXPECT_EQ(lines[1].substr(24), ",        4, 1, log.txt");
    // "%8.lx" prints no digit for 0: the column is eight blanks.
    EXPECT_EQ(lines[2].substr(24), ",         , 0, empty.bin");
    EXPECT_EQ(lines[3] + "\n", kDropLine);

    // The empty file's printed time must equal its own stat time, formatted the same way.
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("empty.bin").c_str(), &st), 0);
    char when[32];
    ASSERT_NE(::ctime_r(&st.st_mtime, when), nullptr);
    EXPECT_EQ(lines[2].substr(0, 24), std::string(when).substr(0, 24));
    EXPECT_EQ(captured_.err(), "");
}

// Append 0 deletes the name and makes the file anew; append 1 refuses a file that has another name.
// A hard link planted in the root to a file outside it therefore never carries a write out.
TEST_F(FileSinkTest, ReplaceMakesTheFileAnewAndAFileOfOtherNamesIsNotAppendedTo) {
    kit_test::ScratchDir outside("sinktest-outside");  // the same file system: a hard link can be made
    const std::string secret = outside.write("secret", "a much longer old content");
    // Two hard links give the outside file two names inside the root.
    ASSERT_EQ(::link(secret.c_str(), dir_.file("planted").c_str()), 0);
    ASSERT_EQ(::link(secret.c_str(), dir_.file("keep.bin").c_str()), 0);
    // The append to "planted" is refused; "keep.bin" goes on its own connection and is replaced.
    serve({fake_console::file_message("planted", bytes_of("appended"), 1),
           fake_console::file_message("keep.bin", bytes_of("new"), 0)});
    // The outside content is whole, so replacing "keep.bin" made a new file instead of truncating
    // the shared one.
    EXPECT_EQ(kit_test::readFile(secret), "a much longer old content");
    EXPECT_EQ(kit_test::readFile(dir_.file("keep.bin")), "new");
    EXPECT_EQ(kit_test::readFile(dir_.file("planted")), "a much longer old content");
    EXPECT_EQ(captured_.err(), "Failed to open file planted - data going to bit bucket\n");
    std::vector<std::string> lines = lines_of(captured_.out());
    // The refusal drops the first connection, then the second prints its summary and its own drop
    // line.
    ASSERT_EQ(lines.size(), 3u) << captured_.out();
    EXPECT_EQ(lines[0] + "\n", kDropLine);
    EXPECT_EQ(lines[1].substr(24), ",        3, 0, keep.bin");
}

// Append 0 with a link at the name deletes the link, never what it names, and writes the file anew
// in its place; append 1 refuses a link.
TEST_F(FileSinkTest, ALinkAtTheNameGivesWayToTheNewFileOnlyWhenNotAppending) {
    kit_test::ScratchDir outside("sinktest-outside");
    const std::string secret = outside.write("secret", "secret");
    const std::string inside = dir_.write("inside.bin", "inside");
    // Links to an outside file, to an inside file by a relative name, to a missing outside file,
    // and one kept for the append case.
    std::filesystem::create_symlink(secret, dir_.file("out.lnk"));
    std::filesystem::create_symlink("inside.bin", dir_.file("in.lnk"));
    std::filesystem::create_symlink(outside.file("missing"), dir_.file("dangling.lnk"));
    std::filesystem::create_symlink(secret, dir_.file("append.lnk"));
    serve({concat({fake_console::file_message("out.lnk", bytes_of("one"), 0),
                   fake_console::file_message("in.lnk", bytes_of("two"), 0),
                   fake_console::file_message("dangling.lnk", bytes_of("three"), 0)}),
           fake_console::file_message("append.lnk", bytes_of("four"), 1)});
    const struct {
        const char* name;
        const char* data;
    } written[] = {{"out.lnk", "one"}, {"in.lnk", "two"}, {"dangling.lnk", "three"}};
    for (const auto& w : written) {
        // Each replaced name is now a regular file holding the new data.
        EXPECT_FALSE(std::filesystem::is_symlink(dir_.file(w.name))) << w.name;
        EXPECT_EQ(kit_test::readFile(dir_.file(w.name)), w.data) << w.name;
    }
    // None of the link targets changed, and the dangling link's target was not created.
    EXPECT_EQ(kit_test::readFile(secret), "secret");
    EXPECT_EQ(kit_test::readFile(inside), "inside");
    EXPECT_FALSE(testing::file_exists(outside.file("missing")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("append.lnk")));
    EXPECT_EQ(captured_.err(), "Failed to open file append.lnk - data going to bit bucket\n");
    std::vector<std::string> lines = lines_of(captured_.out());
    // The first connection gives three summaries and a drop; the refused append on the second adds
    // one drop.
    ASSERT_EQ(lines.size(), 5u) << captured_.out();
    EXPECT_EQ(lines[0].substr(24), ",        3, 0, out.lnk");
    EXPECT_EQ(lines[2].substr(24), ",        5, 0, dangling.lnk");
}

TEST_F(FileSinkTest, ThirtyTwoByteNameWithoutZeroIsUsedWhole) {
    const std::string name = "abcdefghijklmnopqrstuvwxyz012345";
    ASSERT_EQ(name.size(), 32u);
    Bytes message = fake_console::file_message(name, bytes_of("full"), 0);
    // The four magic bytes come first, so name byte 31 sits at index 35.
    ASSERT_EQ(message[4 + 31], '5');  // no zero byte in the field
    serve({message});
    EXPECT_EQ(kit_test::readFile(dir_.file(name)), "full");
    EXPECT_NE(captured_.out().find(", 0, " + name + "\n"), std::string::npos);
}

TEST_F(FileSinkTest, LargeFileArrivesIdentical) {
    Bytes data(300000);
    // A simple linear congruential sequence fills the data, so misplaced or repeated chunks would
    // change the comparison.
    uint32_t x = 12345;
    for (uint8_t& b : data) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    serve({fake_console::file_message("big.bin", data, 0)});
    std::string got = kit_test::readFile(dir_.file("big.bin"));
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const uint8_t*>(got.data())));
    // 300000 is 0x493e0, five digits right-aligned in eight columns.
    EXPECT_NE(captured_.out().find(",    493e0, 0, big.bin"), std::string::npos) << captured_.out();
}

TEST_F(FileSinkTest, PeerClosingMidDataKeepsThePartAndNextClientIsServed) {
    // Data move in 128 KiB chunks: the whole first chunk is written, the short second is not.
    Bytes partial = fake_console::file_header("part.bin", 200000, 0);
    partial.insert(partial.end(), 150000, 'p');
    serve({partial, fake_console::file_message("next.bin", bytes_of("n"), 0)});
    // Only the first 131072 of the 150000 bytes sent reached the file.
    EXPECT_EQ(kit_test::readFile(dir_.file("part.bin")), std::string(kFileWorkingBuffer, 'p'));
    EXPECT_EQ(kit_test::readFile(dir_.file("next.bin")), "n");
    EXPECT_EQ(captured_.err(), "Failed to read data from socket\n");
    std::vector<std::string> lines = lines_of(captured_.out());
    ASSERT_EQ(lines.size(), 3u) << captured_.out();
    // The read failure dropped the first connection before "next.bin" was served on the second.
    EXPECT_EQ(lines[0] + "\n", kDropLine);
    EXPECT_NE(lines[1].find("next.bin"), std::string::npos);
}

TEST_F(FileSinkTest, PeerClosingMidHeaderReportsAndDrops) {
    Bytes header = fake_console::file_header("never.bin", 4, 0);
    // Four magic bytes plus 20 of the 40 header bytes; the header read comes up short and the scan
    // goes on, then finds no magic at the closed end.
    header.resize(4 + 20);
    serve({header});
    EXPECT_EQ(captured_.err(), "Failed to read header; looking for next message\n");
    // Nothing but the drop line: no summary for a message whose header never arrived.
    EXPECT_EQ(captured_.out(), kDropLine);
    EXPECT_FALSE(testing::file_exists(dir_.file("never.bin")));
}

TEST_F(FileSinkTest, BadMagicDropsTheConnectionAndTheNextClientIsServed) {
    // The fourth magic byte is 0x00, so the scan stops there and "b.bin" after it is never read.
    Bytes first = concat({fake_console::file_message("a.bin", bytes_of("a"), 0), Bytes{0x89, 0xAB, 0xCD, 0x00},
                          fake_console::file_message("b.bin", bytes_of("b"), 0)});
    serve({first, fake_console::file_message("c.bin", bytes_of("c"), 0)});
    EXPECT_EQ(kit_test::readFile(dir_.file("a.bin")), "a");
    EXPECT_FALSE(testing::file_exists(dir_.file("b.bin")));
    EXPECT_EQ(kit_test::readFile(dir_.file("c.bin")), "c");
    // A bad magic drops the connection without any error text.
    EXPECT_EQ(captured_.err(), "");
    std::vector<std::string> lines = lines_of(captured_.out());
    ASSERT_EQ(lines.size(), 4u) << captured_.out();
    // A summary, then a drop, on each connection.
    EXPECT_EQ(lines[1] + "\n", kDropLine);
    EXPECT_EQ(lines[3] + "\n", kDropLine);
}

// Names from the console stay beneath the root; a refused name goes through the open
// failure: message, connection dropped, nothing written anywhere.
TEST_F(FileSinkTest, NamesAreConfinedBeneathTheRoot) {
    kit_test::ScratchDir outside("sinktest");
    // A real directory, a directory link leading outside, a file link to an outside file, and a
    // FIFO give the refusal cases below something to meet.
    std::filesystem::create_directory(dir_.file("logs"));
    std::filesystem::create_directory_symlink(outside.path(), dir_.file("outlink"));
    {
        std::FILE* f = std::fopen(outside.file("target").c_str(), "wb");
        std::fputs("untouched", f);
        std::fclose(f);
    }
    std::filesystem::create_symlink(outside.file("target"), dir_.file("filelink"));
    mkfifo(dir_.file("pipe").c_str(), 0600);

    struct Case {
        std::string peer_name;
        std::string written_as;  // empty: refused
    };
    // Refused for their form: "..", root-relative, network or control-character names and the
    // empty name after "c:". Refused at the open: a missing directory, a directory, a path through
    // a directory link, and a FIFO.
    const std::vector<Case> cases = {
        {"c:\\logs\\f.bin", "logs/f.bin"},
        {"c:f", "f"},
        {"D:/logs/g", "logs/g"},
        {"logs\\h.txt", "logs/h.txt"},
        {"..\\escape", ""},
        {"logs\\..\\..\\escape", ""},
        {"c:..\\escape", ""},
        {"\\escape", ""},
        {"/tmp/escape", ""},
        {"\\\\srv\\share\\escape", ""},
        {"bad\x01name", ""},
        {"c:", ""},
        {"missing\\dir\\x", ""},
        {"logs", ""},
        {"outlink\\escape", ""},
        {"filelink", "filelink"},  // the link itself gives way; what it names is left alone
        {"pipe", ""},
    };
    std::vector<Bytes> connections;
    connections.reserve(cases.size());
    for (const Case& c : cases) {
        // Each connection then appends one "x" to after.bin, which is served only when the first
        // message succeeded.
        connections.push_back(concat({fake_console::file_message(c.peer_name, bytes_of("data"), 0),
                                      fake_console::file_message("after.bin", bytes_of("x"), 1)}));
    }
    serve(connections);

    size_t accepted = 0;
    std::string err = captured_.err();
    for (const Case& c : cases) {
        const std::string refusal = "Failed to open file " + c.peer_name + " - data going to bit bucket\n";
        if (c.written_as.empty()) {
            EXPECT_NE(err.find(refusal), std::string::npos) << c.peer_name;
        } else {
            ++accepted;
            EXPECT_EQ(err.find(refusal), std::string::npos) << c.peer_name;
            EXPECT_EQ(kit_test::readFile(dir_.file(c.written_as)), "data") << c.peer_name;
        }
    }
    // Only the accepted connections went on to their second message.
    EXPECT_EQ(kit_test::readFile(dir_.file("after.bin")), std::string(accepted, 'x'));
    EXPECT_EQ(kit_test::readFile(outside.file("target")), "untouched");
    EXPECT_FALSE(testing::file_exists(outside.file("escape")));
    // Nothing may appear in the root's parent, the place a ".." name would reach.
    EXPECT_FALSE(testing::file_exists(dir_.path() + "/../escape"));
    EXPECT_FALSE(testing::file_exists("/tmp/escape"));
}

// A write that fails (the file size limit here) reports and drops the connection.
TEST_F(FileSinkTest, FailedWriteReportsAndDropsTheConnection) {
    bool dropped = false;
    int status = testing::serve_in_child(
        handler_, captured_.streams(),
        [] {
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending
            // the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // A 1000-byte limit against 5000 bytes of data makes the write of big.bin fail.
            rlimit limit{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&](uint16_t port) {
            ConsoleClient client;
            ASSERT_TRUE(client.connect(port));
            client.send(fake_console::file_message("big.bin", Bytes(5000, 'w'), 0));
            client.send(fake_console::file_message("later.bin", bytes_of("l"), 0));
            dropped = client.finish();
        });
    // The serving process must still exit normally after the failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(captured_.err(), "Failed to write file big.bin\n");
    EXPECT_EQ(captured_.out(), kDropLine);
    // The drop comes before "later.bin", so it is never written.
    EXPECT_FALSE(testing::file_exists(dir_.file("later.bin")));
}

}  // namespace
}  // namespace target_servers
