/*
 * Tests UniqueFd's ownership of a descriptor and retryOnEintr's retry loop. Descriptors come from
 * real pipes. isOpen asks the kernel whether a number is still open, so a close is observed
 * directly, not through the object. The EINTR test interrupts a thread blocked in read with
 * SIGUSR1 until the read has been retried, then feeds it one byte.
 */
#include "platform/base/unique_fd.h"
#include "platform/base/eintr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using platform::UniqueFd;

// F_GETFD fails with EBADF on a closed descriptor, so -1 means closed.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// If pipe2 fails, both ends stay invalid, which the valid() checks then catch.
struct Pipe {
    UniqueFd read, write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read.reset(fds[0]);
            write.reset(fds[1]);
        }
    }
};

TEST(UniqueFd, ClosesWhenDestroyedResetOrClosed) {
    int raw = -1;
    {
        Pipe pipe;
        ASSERT_TRUE(pipe.read.valid());
        raw = pipe.read.get();
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    Pipe pipe;
    raw = pipe.read.get();
    pipe.read.reset();
    EXPECT_FALSE(isOpen(raw));
    EXPECT_FALSE(pipe.read.valid());

    raw = pipe.write.get();
    EXPECT_TRUE(pipe.write.close().ok());
    EXPECT_FALSE(isOpen(raw));
    // A second close on an empty UniqueFd reports success.
    EXPECT_TRUE(pipe.write.close().ok());  // nothing held: nothing to report
}

TEST(UniqueFd, MoveAndReleaseHandOwnershipOn) {
    Pipe pipe;
    const int raw = pipe.read.get();
    UniqueFd moved(std::move(pipe.read));
    EXPECT_FALSE(pipe.read.valid());
    EXPECT_EQ(moved.get(), raw);

    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), raw);
    EXPECT_TRUE(isOpen(raw));

    const int released = assigned.release();
    EXPECT_FALSE(assigned.valid());
    EXPECT_TRUE(isOpen(released));  // released: not closed by anyone
    ::close(released);
}

// Resetting to the descriptor already held must not close it, or the object would hold a closed
// number.
TEST(UniqueFd, ResetToTheSameDescriptorKeepsItOpen) {
    Pipe pipe;
    const int raw = pipe.read.get();
    pipe.read.reset(raw);
    EXPECT_TRUE(isOpen(raw));
}

// 0 is a real descriptor, stdin, so the object must treat it as valid and close it. stdin is saved
// with dup first and put back with dup2 afterwards.
TEST(UniqueFd, DescriptorZeroIsValid) {
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    {
        UniqueFd zero(0);
        EXPECT_TRUE(zero.valid());
    }
    EXPECT_FALSE(isOpen(0));
    ASSERT_EQ(::dup2(saved, 0), 0);
    ::close(saved);
}

// Atomic, because the signal handler writes it.
std::atomic<int> g_interrupts{0};
extern "C" void countInterrupt(int) { g_interrupts.fetch_add(1); }

TEST(RetryOnEintr, AReadInterruptedBySignalsStillReturnsItsData) {
    struct sigaction action {};
    struct sigaction saved {};
    // The flag is left out on purpose, so each signal makes the blocked read fail with EINTR.
    action.sa_handler = countInterrupt;  // no SA_RESTART: the read fails with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);

    Pipe pipe;
    std::atomic<int> calls{0};
    ssize_t result = 0;
    char byte = 0;
    std::thread reader([&] {
        result = platform::retryOnEintr([&] {
            calls.fetch_add(1);
            return ::read(pipe.read.get(), &byte, 1);
        });
    });
    // Interrupt the blocked read until it has been made anew at least twice (bounded).
    for (int i = 0; i < 20000 && calls.load() < 3; ++i) {
        ::pthread_kill(reader.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The byte ends the blocked read, so join returns.
    ASSERT_EQ(::write(pipe.write.get(), "x", 1), 1);
    reader.join();
    ::sigaction(SIGUSR1, &saved, nullptr);

    EXPECT_GE(calls.load(), 3);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(byte, 'x');
}

// A failure other than EINTR is returned after a single call, with errno still set by that call.
TEST(RetryOnEintr, OtherFailuresComeBackAtOnce) {
    int calls = 0;
    const int result = platform::retryOnEintr([&] {
        ++calls;
        return ::fcntl(-1, F_GETFD);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(calls, 1);
}

}  // namespace
