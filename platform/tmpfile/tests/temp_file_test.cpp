/*
 * Exercises the temporary-file layer end to end: where create() puts files, how TempFile removes
 * or keeps them, how atomicReplace and atomicCopy behave on success, on each failing step and on
 * what stands at the destination, and what removeLeftTemporaries removes. Each test works in the
 * fixture's own scratch directory and judges results only by file contents, permission bits and
 * the sorted directory listing, where a leftover temporary file would show as an extra name. The
 * fixture also holds ScopedEnv objects for TMPDIR and TEMP, which the tests set or clear.
 */
#include "platform/tmpfile/temp_file.h"
#include "platform/tmpfile/atomic_replace.h"

#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempFileTest : public ::testing::Test {
protected:
    static std::string contents(const fs::path& path) { return kit_test::readFile(path.string()); }
    // The names in the scratch directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        // Sorted so that a listing can be compared with a fixed vector whatever order the
        // directory iterator yields.
        std::sort(found.begin(), found.end());
        return found;
    }
    kit_test::ScratchDir scratch_{"temp-file-test"};
    // Members initialise in declaration order, so scratch_ already exists when its path is copied
    // here.
    fs::path dir_ = scratch_.path();
    kit_test::ScopedEnv tmpdir_{"TMPDIR"};
    kit_test::ScopedEnv temp_{"TEMP"};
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
    // The ScopedEnv objects live only for one pass of the loop. Traced: {"", "/b"} skips the empty
    // TMPDIR and gives "/b"; {nullptr, ""} skips both and falls back to "/tmp".
    for (const auto& c : cases) {
        const kit_test::ScopedEnv tmpdir("TMPDIR", c.tmpdir ? std::optional<std::string>(c.tmpdir) : std::nullopt);
        const kit_test::ScopedEnv temp("TEMP", c.temp ? std::optional<std::string>(c.temp) : std::nullopt);
        EXPECT_EQ(platform::tempDirectory(), c.expected);
    }
}

TEST_F(TempFileTest, CreatedExclusivelyPrivatelyAndRemovedAtTheEnd) {
    // Points create(), which goes through tempDirectory(), at the scratch directory so that the
    // new files can be found and listed there.
    kit_test::setEnv("TMPDIR", dir_);
    std::string first, second, kept;
    {
        auto a = platform::TempFile::create("__KVX_cmd_");
        auto b = platform::TempFile::create("__KVX_cmd_");
        ASSERT_TRUE(a && b);
        first = a->path();
        second = b->path();
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), dir_);
        // rfind with a start of 0 can only match at position 0, so comparing with 0 tests that the
        // name starts with the prefix.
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

        // The move constructor clears b's path, so only moved removes the second file at scope end
        // and b's destructor unlinks nothing.
        auto moved = std::move(*b);
        EXPECT_EQ(moved.path(), second);
    }
    // Both unkept files are gone once their objects are destroyed, while the kept one stays.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(kept));

    const auto refused = platform::TempFile::create("a/b");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.code(), platform::StatusCode::InvalidArgument);
    const auto missing = platform::TempFile::createIn((dir_ / "missing").string(), "x");
    EXPECT_FALSE(missing);
    // mkostemp fails with ENOENT in a missing directory, and the status carries that errno along
    // with the NotFound code.
    EXPECT_EQ(missing.code(), platform::StatusCode::NotFound);
    EXPECT_EQ(missing.status().errorNumber(), ENOENT);

    auto beside = platform::TempFile::createBeside((dir_ / "layout.vxq").string());
    ASSERT_TRUE(beside);
    EXPECT_EQ(fs::path(beside->path()).parent_path(), dir_);
    EXPECT_EQ(fs::path(beside->path()).filename().string().rfind(".layout.vxq.", 0), 0u);
}

TEST_F(TempFileTest, AtomicReplaceKeepsTheOldFileOnFailure) {
    const fs::path dest = dir_ / "layout.vxq";
    // With umask 022 a new file gets 0666 & ~022 = 0644; the old mask is put back right after.
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), std::string_view("first\r\n")));
    EXPECT_EQ(contents(dest), "first\r\n");
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0644));
    ::umask(oldMask);

    ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), std::string_view("second")));
    EXPECT_EQ(contents(dest), "second");
    // replaceWith copies the permission bits of an existing regular destination, so the 0640 set
    // by chmod survives the replacement.
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0640));  // the old mode stays

    // A writer answering false becomes EIO; keep() is never reached, so TempFile's destructor
    // removes the half-written temporary file.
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
    // A directory at the destination is refused and is still a directory afterwards.
    EXPECT_FALSE(platform::atomicReplace((dir_ / "adir").string(), std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
}

// Each step that fails says so at the front of its message, with the system's errno; the old file
// stays and no temporary file is left.
TEST_F(TempFileTest, AtomicReplaceNamesTheStepThatFailed) {
    const fs::path dest = dir_ / "hive.reg";
    struct Case {
        const char* step;
        std::function<platform::Status()> replace;
        int errorNumber;
    } cases[] = {
        {"create", [&] { return platform::atomicReplace((dir_ / "missing" / "hive.reg").string(), "new"); }, ENOENT},
        {"write", [&] { return platform::atomicReplace(dest.string(), [](std::FILE*) { return false; }); }, EIO},
        {"flush",
         [&] {
             // Ten bytes stay in the stream's buffer until the flush, which the limit then fails.
             const kit_test::FileSizeLimit limit(4);
             return limit.active() ? platform::atomicReplace(dest.string(), "0123456789") : platform::Status();
         },
         EFBIG},
        {"rename",
         [&] {
             // The temporary file vanishes before it can take the destination's name.
             return platform::atomicReplace(dest.string(), [&](std::FILE*) {
                 // Removes every entry but the destination, which is the temporary file; the
                 // stream still writes to the unlinked file, so flush and fsync succeed and the
                 // rename is the first step to fail, with ENOENT.
                 for (const auto& entry : fs::directory_iterator(dir_)) {
                     if (entry.path() != dest) fs::remove(entry.path());
                 }
                 return true;
             });
         },
         ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Each case starts from the same old content, which must still be there after its failure.
        kit_test::writeFile(dest, "old");
        const platform::Status failed = c.replace();
        EXPECT_FALSE(failed.ok());
        // failedStep and the create path of replaceWith both put the step's name first, followed
        // by " failed while replacing ".
        EXPECT_EQ(failed.message().rfind(std::string(c.step) + " failed while replacing ", 0), 0u) << failed;
        EXPECT_EQ(failed.errorNumber(), c.errorNumber) << failed;
        EXPECT_EQ(contents(dest), "old");
        // Only the destination is listed, so the failed replacement left no temporary file.
        EXPECT_EQ(names(), std::vector<std::string>{"hive.reg"});
    }
}

TEST_F(TempFileTest, AtomicReplaceTakesAGivenModeAndTemporaryName) {
    const fs::path dest = dir_ / "unit.service";
    // withMode's bits replace the umask default; at 901 they also win over the 0666 set just
    // before.
    ASSERT_TRUE(platform::atomicReplace(dest.string(), "one", platform::ReplaceOptions::withMode(0600)).ok());
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0600));
    ASSERT_EQ(::chmod(dest.c_str(), 0666), 0);
    ASSERT_TRUE(platform::atomicReplace(dest.string(), "two", platform::ReplaceOptions::withMode(0644)).ok());
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0644));  // the given mode, not the old one
    EXPECT_EQ(contents(dest), "two");

    // The temporary file carries the given prefix while it is written.
    std::string seen;
    // The writer lists the directory while the temporary file still exists and records its name.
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
    // createIn appends exactly six unique characters to the prefix, so "KVX" gives a
    // nine-character name.
    EXPECT_EQ(seen.size(), 9u);
}

// A FIFO, a device node, a socket or a directory at the destination is refused before a temporary
// file is made, and stays what it is; nothing waits for a reader of the FIFO.
TEST_F(TempFileTest, AtomicReplaceRefusesWhatIsNoRegularFileOrLink) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "read-fifo").c_str(), 0600), 0);
    // With a reader open, an open of this FIFO for writing would not block; the read at the end
    // checks that nothing came through it.
    const int reader = ::open((dir_ / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address and the copy limit of one byte less keep sun_path terminated.
    std::strncpy(address.sun_path, (dir_ / "sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(dir_ / "adir");
    struct Case {
        const char* name;
        fs::file_type type;
        int errorNumber;
    };
    // Each kind of node is expected to be refused with InvalidArgument, and with EISDIR for the
    // directory and EINVAL for the others.
    std::vector<Case> cases = {{"fifo", fs::file_type::fifo, EINVAL},
                               {"read-fifo", fs::file_type::fifo, EINVAL},
                               {"sock", fs::file_type::socket, EINVAL},
                               {"adir", fs::file_type::directory, EISDIR}};
    // A node of the null device, where this user may make one (root may).
    if (::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        cases.push_back({"null", fs::file_type::character, EINVAL});
    }
    const kit_test::ScratchDir sources("copy-source");
    const std::string source = sources.write("s", "new");
    // The source lives in another scratch directory, so this listing shows only the nodes; an
    // unchanged listing at the end means no temporary file was made.
    const std::vector<std::string> before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Status refused = platform::atomicReplace((dir_ / c.name).string(), std::string_view("new"));
        EXPECT_EQ(refused.code(), platform::StatusCode::InvalidArgument);
        EXPECT_EQ(refused.errorNumber(), c.errorNumber);
        EXPECT_EQ(fs::symlink_status(dir_ / c.name).type(), c.type);
        // atomicCopy goes through the same destination check in replaceWith and is refused with
        // the same errno.
        EXPECT_EQ(platform::atomicCopy(source, (dir_ / c.name).string()).errorNumber(), c.errorNumber);
    }
    EXPECT_EQ(names(), before);  // no temporary file either
    char buffer[8];
    // End of file rather than "new": no data was written into the FIFO.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    ::close(listener);
}

// A link at the destination gives way to the new file; the file it names keeps its content and mode,
// and a dangling one makes nothing where it points.
TEST_F(TempFileTest, AtomicReplaceReplacesALinkAndNeverWhatItNames) {
    kit_test::ScratchDir outside("temp-file-outside");
    const std::string secret = outside.write("secret", "secret");
    ASSERT_EQ(::chmod(secret.c_str(), 0400), 0);
    fs::create_symlink(secret, dir_ / "link");
    fs::create_symlink(outside.file("nothing"), dir_ / "dangling");
    const mode_t oldMask = ::umask(022);
    for (const char* name : {"link", "dangling"}) {
        ASSERT_TRUE(platform::atomicReplace((dir_ / name).string(), std::string_view("new"))) << name;
        EXPECT_EQ(fs::symlink_status(dir_ / name).type(), fs::file_type::regular) << name;
        // lstat sees a link and not a regular file, so the new file takes 0644 from the umask, not
        // the target's 0400.
        EXPECT_EQ(fs::status(dir_ / name).permissions(), fs::perms(0644)) << name;
        EXPECT_EQ(contents(dir_ / name), "new") << name;
    }
    ::umask(oldMask);
    EXPECT_EQ(contents(secret), "secret");
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms(0400));
    // The rename replaces the link itself, so nothing is created where the dangling link pointed.
    EXPECT_FALSE(fs::exists(outside.file("nothing")));
}

TEST_F(TempFileTest, AtomicCopyTakesTheSourceModeAndKeepsTheOldFileWhenAWriteFails) {
    kit_test::ScratchDir sources("copy-source");
    // 300000 bytes needs five reads of the 65536-byte copy chunk; the short fifth read ends the
    // copy loop.
    const std::string source = sources.makeFile("boot.qzr", 300000);
    ASSERT_EQ(::chmod(source.c_str(), 04750), 0);
    const fs::path dest = dir_ / "boot.qzr";
    kit_test::writeFile(dest, "old");
    ASSERT_TRUE(platform::atomicCopy(source, dest.string()));
    EXPECT_EQ(contents(dest), contents(source));
    // atomicCopy keeps only st_mode & 0777 of the source's 04750, so the set-user-id bit is
    // dropped.
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0750));  // no set-user-id bit
    ASSERT_TRUE(platform::atomicCopy(source, dest.string(), platform::ReplaceOptions::withMode(0600)));
    EXPECT_EQ(fs::status(dest).permissions(), fs::perms(0600));

    kit_test::writeFile(dest, "old");
    const platform::Status missing = platform::atomicCopy(sources.file("absent"), dest.string());
    // openForReading fails before any temporary file is made, and the old destination stays.
    EXPECT_EQ(missing.code(), platform::StatusCode::NotFound);

    // A file-size limit fails the writes past it, for root as for anyone: the write's own error.
    platform::Status tooBig;
    {
        // The limit lies below the 300000-byte source, so a write past it fails and the writer
        // lambda reports that write's own errno.
        const kit_test::FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.active());
        tooBig = platform::atomicCopy(source, dest.string());
    }
    EXPECT_EQ(tooBig.errorNumber(), EFBIG);
    EXPECT_EQ(contents(dest), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"boot.qzr"});
}

// On a full file system the copy fails with the system's no-space error, the old file stays and
// the temporary file goes. The file system is a small tmpfs, mounted in a mount namespace of a
// child process of its own (where this user may do that; root may).
TEST_F(TempFileTest, AtomicCopyOnAFullFileSystemReportsNoSpace) {
    const kit_test::ScratchDir sources("copy-source");
    const std::string source = sources.makeFile("main.qzr", 256 * 1024);
    const fs::path drive = dir_ / "drive";
    fs::create_directory(drive);
    // An exit code of its own lets the parent tell a setup that cannot mount apart from a failed
    // check, and skip instead of failing.
    constexpr int kCannotMount = 100;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so the parent's atexit handlers and unflushed stdio buffers are
    // not run a second time.
    if (child == 0) {
        // A new mount namespace, with every mount made private first, keeps the tmpfs from showing
        // in the parent's view; a 256 KiB source cannot fit in 64 KiB, so the copy runs out of
        // space.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kit-test", drive.c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(kCannotMount);
        }
        kit_test::writeFile(drive / "main.qzr", "old");
        const platform::Status copied = platform::atomicCopy(source, (drive / "main.qzr").string());
        bool clean = contents(drive / "main.qzr") == "old";
        // Clean only when the old content stays and main.qzr is the only entry on the tmpfs.
        for (const auto& entry : fs::directory_iterator(drive)) clean = clean && entry.path().filename() == "main.qzr";
        ::_exit(!clean ? 2 : copied.errorNumber() == ENOSPC ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the old file or the temporary file is wrong, 3: not ENOSPC";
}

TEST_F(TempFileTest, LeftTemporariesOfADestinationAreRemovedAndNothingElse) {
    kit_test::ScratchDir outside("temp-file-outside");
    const std::string target = outside.write("target", "kept");
    const fs::path hive = dir_ / "hive.reg";
    kit_test::writeFile(hive, "hive");
    // Both names are ".hive.reg." followed by exactly six letters or digits, the shape
    // removeLeftTemporaries looks for.
    for (const char* left : {".hive.reg.Ab12Cd", ".hive.reg.zzzzzz"}) kit_test::writeFile(dir_ / left, "left over");
    // Each fails that shape: five or seven characters, a '-', no leading dot, another file's name,
    // or no unique part at all.
    for (const char* other : {".hive.reg.Ab12C", ".hive.reg.Ab12Cde", ".hive.reg.Ab-2Cd", "hive.reg.Ab12Cd",
                              ".other.reg.Ab12Cd", ".hive.lock"}) {
        kit_test::writeFile(dir_ / other, "other");
    }
    // Both match the name shape but fstatat without following links shows no regular file, so they
    // stay, and the link's target is never touched.
    fs::create_symlink(target, dir_ / ".hive.reg.Link12");
    fs::create_directory(dir_ / ".hive.reg.Dir123");
    ASSERT_TRUE(platform::removeLeftTemporaries(hive.string()));
    EXPECT_EQ(names(), (std::vector<std::string>{".hive.lock", ".hive.reg.Ab-2Cd", ".hive.reg.Ab12C",
                                                 ".hive.reg.Ab12Cde", ".hive.reg.Dir123", ".hive.reg.Link12",
                                                 ".other.reg.Ab12Cd", "hive.reg", "hive.reg.Ab12Cd"}));
    EXPECT_EQ(kit_test::readFile(target), "kept");
    // The directory of the destination cannot be opened, so the call fails with that open's errno.
    EXPECT_FALSE(platform::removeLeftTemporaries((dir_ / "missing" / "hive.reg").string()));
}

}  // namespace
