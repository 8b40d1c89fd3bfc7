/*
 * Tests the lock-file helpers in scratch directories. openLockFile makes or opens the file and
 * reports its owner and mode. lockExclusive and unlock take and give back an flock on the
 * descriptor it returns. ownerOf reports who owns a path. Each refusal is checked by its errno and
 * by the path in its message.
 */
#include "platform/base/file_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Setting umask to 022 gives the run a known mask whatever the caller's was, and it is restored
// straight after the open.
TEST(FileLock, MakesAMissingLockFileWithTheModeAndTellsWhoMayOpenIt) {
    kit_test::ScratchDir scratch("file-lock-test");
    const std::string path = scratch.file("writers.lock");
    const mode_t before = ::umask(022);
    platform::Result<platform::LockFile> lock = platform::openLockFile(path, 0600);
    ::umask(before);
    ASSERT_TRUE(lock.ok()) << lock.status();
    EXPECT_EQ(lock->owner, ::geteuid());
    EXPECT_EQ(lock->permissions, 0600u);
    // The descriptor must carry FD_CLOEXEC, so child processes started through exec do not inherit
    // it.
    EXPECT_GE(::fcntl(lock->fd.get(), F_GETFD) & FD_CLOEXEC, 1);

    // After a chmod to 0644, the reopen reports 0644 and does not reset it to 0600: the mode
    // argument applies only to a file that is made.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    platform::Result<platform::LockFile> again = platform::openLockFile(path, 0600);
    ASSERT_TRUE(again.ok()) << again.status();
    EXPECT_EQ(again->permissions, 0644u);  // one that is there keeps its mode
}

// A fifo opened without a reader could block, so this test returning at all shows each refusal
// comes without waiting.
TEST(FileLock, RefusesWhatIsNoRegularFileWithoutWaiting) {
    kit_test::ScratchDir scratch("file-lock-test");
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = scratch.write("target", "");
    const std::string link = scratch.file("link");
    fs::create_symlink(target, link);
    const std::string directory = scratch.makeDir("directory");
    const struct {
        std::string path;
        int error;
    } cases[] = {{fifo, EINVAL}, {link, ELOOP}, {directory, EISDIR}};
    for (const auto& c : cases) {
        const platform::Result<platform::LockFile> lock = platform::openLockFile(c.path, 0600);
        EXPECT_EQ(lock.status().errorNumber(), c.error) << c.path;
        EXPECT_NE(lock.status().message().find(c.path), std::string::npos) << lock.status();
    }
}

// The two opens give separate open file descriptions, so an flock through one conflicts with the
// lock held through the other.
TEST(FileLock, HoldsOffEveryOtherOpenOfTheFileUntilGivenBack) {
    kit_test::ScratchDir scratch("file-lock-test");
    const std::string path = scratch.file("writers.lock");
    platform::Result<platform::LockFile> held = platform::openLockFile(path, 0600);
    platform::Result<platform::LockFile> other = platform::openLockFile(path, 0600);
    ASSERT_TRUE(held.ok() && other.ok());
    ASSERT_TRUE(platform::lockExclusive(held->fd, path));
    // LOCK_NB turns the conflict into -1 with EWOULDBLOCK instead of blocking the test.
    EXPECT_EQ(::flock(other->fd.get(), LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    platform::unlock(held->fd);
    EXPECT_EQ(::flock(other->fd.get(), LOCK_EX | LOCK_NB), 0);
}

// The scratch directory was made by this process, so its owner is the effective uid. A missing
// path fails with ENOENT and the message "cannot look at <path>".
TEST(FileLock, TellsTheOwnerOfAPath) {
    kit_test::ScratchDir scratch("file-lock-test");
    const platform::Result<uid_t> owner = platform::ownerOf(scratch.path());
    ASSERT_TRUE(owner.ok()) << owner.status();
    EXPECT_EQ(*owner, ::geteuid());
    const std::string missing = scratch.file("missing");
    const platform::Result<uid_t> none = platform::ownerOf(missing);
    EXPECT_EQ(none.status().errorNumber(), ENOENT);
    EXPECT_EQ(none.status().message(), "cannot look at " + missing);
}

}  // namespace
