#include "platform/base/write_file.h"

#include "platform/base/error_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::LinkAtDestination;
using platform::StatusCode;
using platform::WriteMode;

// Writes `text` through openForWriting; the errno of a refusal, 0 when written.
int put(const std::string& path, const std::string& text, WriteMode mode) {
    platform::Result<std::FILE*> file = platform::openForWriting(path, mode);
    if (!file) return file.status().errorNumber();
    std::fputs(text.c_str(), *file);
    if (mode == WriteMode::Overwrite) {
        const platform::Status closed = platform::closeOverwritten(*file);
        return closed ? 0 : closed.errorNumber();
    }
    return std::fclose(*file) == 0 ? 0 : errno;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class WriteFileTest : public ::testing::Test {
protected:
    kit_test::ScratchDir dir_{"writefile"};
    kit_test::ScratchDir outside_{"writefile-outside"};
};

TEST_F(WriteFileTest, TruncatesAppendsAndWritesInPlace) {
    const std::string file = dir_.file("fst.bin");
    const mode_t oldMask = ::umask(027);
    EXPECT_EQ(put(file, "first line", WriteMode::Truncate), 0);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    const ino_t made = inodeOf(file);

    EXPECT_EQ(put(file, "+more", WriteMode::Append), 0);
    EXPECT_EQ(kit_test::readFile(file), "first line+more");
    EXPECT_EQ(put(file, "FIRST", WriteMode::InPlace), 0);
    EXPECT_EQ(kit_test::readFile(file), "FIRST line+more");
    EXPECT_EQ(put(file, "new", WriteMode::Truncate), 0);
    EXPECT_EQ(kit_test::readFile(file), "new");
    EXPECT_EQ(inodeOf(file), made);  // every mode writes the file itself

    EXPECT_EQ(put(dir_.file("absent"), "x", WriteMode::InPlace), ENOENT);
    EXPECT_FALSE(fs::exists(dir_.file("absent")));
    EXPECT_EQ(put(dir_.file("absent/below"), "x", WriteMode::Truncate), ENOENT);
}

// A file written over holds what was written and nothing more once closed, longer or shorter than
// it was, nothing when nothing was written; it is the same file throughout, and one that is missing
// is made.
TEST_F(WriteFileTest, OverwriteLeavesWhatWasWrittenInTheSameFile) {
    const std::string file = dir_.file("kvxfst.log");
    const std::string steps[] = {"a first text", "shorter", "a text longer than the first", "", "last"};
    EXPECT_EQ(put(file, steps[0], WriteMode::Overwrite), 0);
    const ino_t made = inodeOf(file);
    for (const std::string& text : steps) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(put(file, text, WriteMode::Overwrite), 0);
        EXPECT_EQ(kit_test::readFile(file), text);
        EXPECT_EQ(inodeOf(file), made);
    }
    // The cut is at the end of the writing, not at the end of the buffered stream's first piece.
    const std::string large(200000, 'x');
    EXPECT_EQ(put(file, large, WriteMode::Overwrite), 0);
    EXPECT_EQ(put(file, large.substr(0, 150001), WriteMode::Overwrite), 0);
    EXPECT_EQ(fs::file_size(file), 150001u);
    EXPECT_EQ(put(dir_.file("absent/below"), "x", WriteMode::Overwrite), ENOENT);
}

// Create makes a new file or nothing: whatever stands at the name (a file, a link, a dangling one
// too) fails it with EEXIST or ELOOP, and neither it nor what a link names is touched.
TEST_F(WriteFileTest, CreateMakesANewFileOnlyWhereNothingStands) {
    const std::string file = dir_.file("new.bin");
    EXPECT_EQ(put(file, "made", WriteMode::Create), 0);
    EXPECT_EQ(kit_test::readFile(file), "made");
    EXPECT_EQ(put(file, "again", WriteMode::Create), EEXIST);
    EXPECT_EQ(kit_test::readFile(file), "made");

    const std::string secret = outside_.write("secret", "secret");
    fs::create_symlink(secret, dir_.file("link"));
    fs::create_symlink(outside_.file("missing"), dir_.file("dangling"));
    for (const char* name : {"link", "dangling"}) {
        const int error = put(dir_.file(name), "through", WriteMode::Create);
        EXPECT_TRUE(error == ELOOP || error == EEXIST) << name << ": " << platform::errorText(error);
        EXPECT_TRUE(fs::is_symlink(dir_.file(name))) << name;
    }
    EXPECT_EQ(kit_test::readFile(secret), "secret");
    EXPECT_FALSE(fs::exists(outside_.file("missing")));
}

// What stands at the destination and is no regular file is refused before anything is opened:
// nothing is written, nothing waits for a reader, nothing is made in its place.
TEST_F(WriteFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
    const std::string secret = outside_.write("secret", "secret");
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string readFifo = dir_.file("read-fifo");
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string socketPath = dir_.file("sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(secret, dir_.file("link"));
    fs::create_symlink(outside_.file("made-through-link"), dir_.file("dangling"));
    fs::create_directory(dir_.file("adir"));

    struct Case {
        std::string path;
        int errorNumber;
    };
    const Case cases[] = {
        {fifo, EINVAL},               // no reader: an open for writing would wait for one
        {readFifo, EINVAL},           // a reader: the data would vanish into it
        {"/dev/null", EINVAL},        // a device node
        {socketPath, EINVAL},         //
        {dir_.file("adir"), EISDIR},  //
        {dir_.file("link"), ELOOP},   // a link to a file is not followed
        {dir_.file("dangling"), ELOOP},
    };
    for (const Case& c : cases) {
        for (WriteMode mode : {WriteMode::Truncate, WriteMode::Append, WriteMode::InPlace, WriteMode::Overwrite}) {
            SCOPED_TRACE(c.path + " mode " + std::to_string(static_cast<int>(mode)));
            EXPECT_EQ(put(c.path, "overwritten", mode), c.errorNumber);
            platform::Status checked = platform::checkDestination(c.path, LinkAtDestination::Refused);
            EXPECT_EQ(checked.code(), StatusCode::InvalidArgument);
            EXPECT_EQ(checked.errorNumber(), c.errorNumber);
        }
    }
    char buffer[16];
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);  // nothing reached the reader
    EXPECT_EQ(kit_test::readFile(secret), "secret");
    EXPECT_FALSE(fs::exists(outside_.file("made-through-link")));
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(dir_.file("link")).type(), fs::file_type::symlink);
    ::close(reader);
    ::close(listener);
}

TEST_F(WriteFileTest, ALinkPassesTheCheckOnlyWhereItIsReplaced) {
    fs::create_symlink(outside_.write("secret", "secret"), dir_.file("link"));
    fs::create_symlink(outside_.file("nothing"), dir_.file("dangling"));
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& link : {dir_.file("link"), dir_.file("dangling")}) {
        EXPECT_TRUE(platform::checkDestination(link, LinkAtDestination::Replaced)) << link;
        EXPECT_EQ(platform::checkDestination(link, LinkAtDestination::Refused).errorNumber(), ELOOP) << link;
    }
    EXPECT_EQ(platform::checkDestination(fifo, LinkAtDestination::Replaced).errorNumber(), EINVAL);
    EXPECT_TRUE(platform::checkDestination(dir_.file("missing"), LinkAtDestination::Refused));
    EXPECT_TRUE(platform::checkDestination(dir_.write("plain", "x"), LinkAtDestination::Refused));
    EXPECT_EQ(platform::checkDestination(dir_.file("plain/below"), LinkAtDestination::Refused).errorNumber(), ENOTDIR);
    EXPECT_EQ(platform::checkDestination("", LinkAtDestination::Replaced).errorNumber(), ENOENT);
}

// A file with a second name elsewhere is refused, where asked, before it is cut.
TEST_F(WriteFileTest, AFileWithOtherNamesIsRefusedWhereAskedBeforeItIsCut) {
    const std::string elsewhere = outside_.write("elsewhere", "kept");
    const std::string here = dir_.file("here");
    ASSERT_EQ(::link(elsewhere.c_str(), here.c_str()), 0);
    const platform::UniqueFd directory(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    for (WriteMode mode : {WriteMode::Truncate, WriteMode::Append, WriteMode::InPlace, WriteMode::Overwrite}) {
        platform::Result<platform::UniqueFd> refused =
            platform::openDestination(directory.get(), "here", mode, platform::OtherNames::Refused);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.status().errorNumber(), EMLINK);
    }
    EXPECT_EQ(kit_test::readFile(elsewhere), "kept");
    // Where other names are allowed the file is written through either of them.
    platform::Result<platform::UniqueFd> allowed =
        platform::openDestination(directory.get(), "here", WriteMode::Append);
    ASSERT_TRUE(allowed) << allowed.status();
    ASSERT_EQ(::write(allowed->get(), "+", 1), 1);
    EXPECT_EQ(kit_test::readFile(elsewhere), "kept+");
}

}  // namespace
