#include "platform/console/console.h"
#include "platform/base/eintr.h"
#include "platform/process/process.h"

#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ThreadSanitizer holds a signal back until the program reaches a call it watches, and can hold
// it for good when it comes just before a blocking call (see kit_test::signalUntilEnded).
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsMayBeHeldBack = true;
#else
constexpr bool kSignalsMayBeHeldBack = false;
#endif

// A peer program running on a fresh pseudo-terminal that is its controlling terminal.
class PtyPeer {
public:
    explicit PtyPeer(std::vector<std::string> args) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(CONSOLE_TEST_PEER));
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(CONSOLE_TEST_PEER, argv.data());
            ::_exit(127);
        }
    }
    ~PtyPeer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads the terminal's output until `text` has appeared or the peer has gone (bounded).
    bool readUntil(const std::string& text) {
        for (int rounds = 0; rounds < 200 && output_.find(text) == std::string::npos; ++rounds) {
            if (readFor(100) == Read::Gone) break;
        }
        return output_.find(text) != std::string::npos;
    }
    // Waits until the terminal's settings (shared by both sides) satisfy `ready` (bounded).
    bool waitForMode(bool (*ready)(const termios&)) {
        for (int rounds = 0; rounds < 4000; ++rounds) {  // up to 20 s, as readUntil
            termios t{};
            if (::tcgetattr(master_, &t) == 0 && ready(t)) return true;
            ::usleep(5000);
        }
        return false;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Closes the terminal: the peer, which leads its session, is sent SIGHUP.
    void hangUp() {
        ::close(master_);
        master_ = -1;
    }
    // Sends `signal` and waits until the peer has ended, as typeUntilEnded does.
    int signalUntilEnded(int signal) {
        ::kill(pid_, signal);
        return typeUntilEnded("", signal);
    }
    // Types `keys` (if any), which the terminal turns into `signal`, and waits until the peer has ended
    // (bounded: then it is killed), collecting its output. Under ThreadSanitizer the signal is
    // sent again each second while the peer runs on; elsewhere the keys alone must end it.
    int typeUntilEnded(const std::string& keys, int signal) {
        if (!keys.empty()) type(keys);
        for (int rounds = 0; rounds < 200; ++rounds) {  // up to 20 s, as readUntil
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                while (readFor(100) == Read::Some) {  // what it wrote before it ended
                }
                return status;
            }
            readFor(100);
            if (kSignalsMayBeHeldBack && rounds % 10 == 9) ::kill(pid_, signal);
        }
        ::kill(pid_, SIGKILL);
        return wait();
    }
    int wait() {
        int status = 0;
        platform::retryOnEintr([&] { return ::waitpid(pid_, &status, 0); });
        pid_ = -1;
        return status;
    }
    const std::string& output() const { return output_; }

private:
    enum class Read { Some, Nothing, Gone };
    // Adds what the terminal gives within `timeoutMs`; Gone once the peer has closed its side.
    Read readFor(int timeoutMs) {
        if (master_ < 0) {  // hung up
            ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
            return Read::Gone;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return Read::Nothing;
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return Read::Gone;  // EIO once the peer has closed its side
        output_.append(buffer, static_cast<std::size_t>(n));
        return Read::Some;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

bool rawMode(const termios& t) { return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0; }

TEST(ConsoleTest, KeyReadWithoutEchoTakesKeyboardSignalsAsCharacters) {
    struct Case {
        std::string key;
        int code;
    } cases[] = {{"\x03", 3}, {"\x1c", 28}, {"a", 'a'}, {"\x1a", 26}};
    for (const auto& c : cases) {
        PtyPeer peer({"readkey"});
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.waitForMode(rawMode)) << "the peer never switched its terminal";
        peer.type(c.key);
        ASSERT_TRUE(peer.readUntil("isig=")) << peer.output();
        ASSERT_TRUE(peer.readUntil("\n"));
        const int status = peer.wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        // No echo (neither the key nor "^C"), the code read, and the settings restored afterwards.
        EXPECT_EQ(peer.output(), "key=" + std::to_string(c.code) + " echo=1 icanon=1 isig=1\r\n");
    }
}

TEST(ConsoleTest, BreakHandlersEndWithTheCallersCodesAfterHooks) {
    struct Case {
        std::string keys;  // typed on the terminal: its driver turns them into signals
        int signal;
        int exitCode;
        const char* hookLine;
    } cases[] = {{"\x03", SIGINT, 200, "hook ctrl-c"}, {"\x1c", SIGQUIT, 201, "hook ctrl-break"}};
    for (const auto& c : cases) {
        const kit_test::ScratchDir scratch("console-break");
        const fs::path file = scratch.file("command-file");
        std::ofstream(file) << "x";
        PtyPeer peer({"break", "200", "201", file.string()});
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.readUntil("ready")) << peer.output();
        const int status = peer.typeUntilEnded(c.keys, c.signal);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_NE(peer.output().find(c.hookLine), std::string::npos) << peer.output();
        EXPECT_FALSE(fs::exists(file));
    }
}

// SIGTERM and SIGHUP (here a terminal's hang-up) remove the registered paths without the break
// hooks and end the process by the signal; a break still ends it with its exit code.
TEST(ConsoleTest, TerminationHandlersRemoveThePathsAndEndByTheSignal) {
    enum class End { CtrlC, Terminate, HangUp };
    struct Case {
        End end;
        int signal;
        bool exited;
        int code;  // the exit code, or the signal that ended the peer
        bool hook;
    } cases[] = {{End::CtrlC, SIGINT, true, 200, true},
                 {End::Terminate, SIGTERM, false, SIGTERM, false},
                 {End::HangUp, SIGHUP, false, SIGHUP, false}};
    for (const auto& c : cases) {
        const kit_test::ScratchDir scratch("console-terminate");
        const fs::path file = scratch.file("command-file");
        std::ofstream(file) << "x";
        PtyPeer peer({"terminate", file.string()});
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.readUntil("ready")) << peer.output();
        int status = 0;
        switch (c.end) {
            case End::CtrlC: status = peer.typeUntilEnded("\x03", c.signal); break;
            case End::Terminate: status = peer.signalUntilEnded(c.signal); break;
            case End::HangUp:
                peer.hangUp();
                status = peer.typeUntilEnded("", c.signal);
                break;
        }
        ASSERT_EQ(WIFEXITED(status), c.exited) << c.signal;
        EXPECT_EQ(c.exited ? WEXITSTATUS(status) : WTERMSIG(status), c.code) << c.signal;
        EXPECT_EQ(peer.output().find("hook") != std::string::npos, c.hook) << peer.output();
        EXPECT_FALSE(fs::exists(file)) << c.signal;
    }
}

TEST(ConsoleTest, TerminalFacts) {
    PtyPeer peer({"info"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.readUntil("\n"));
    peer.wait();
    EXPECT_EQ(peer.output(), "owns=1 leader=1 cols=100 rows=30\r\n");

    // Started as a plain child with pipes for its streams, it neither owns a terminal nor leads a
    // session.
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture({CONSOLE_TEST_PEER, "info"}, run).ok());
    EXPECT_EQ(run.out, "owns=0 leader=0 cols=-1 rows=-1\n");

    // A pipe is no terminal.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(platform::isTerminal(fds[0]));
    EXPECT_FALSE(platform::terminalSize(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ConsoleTest, IgnoredCtrlCLeavesCtrlBreakItsAction) {
    PtyPeer peer({"ignore"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.readUntil("ready")) << peer.output();
    peer.type("\x03");  // ignored: the peer goes on
    const int status = peer.typeUntilEnded("\x1c", SIGQUIT);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ConsoleTest, HookAndPathTablesAreBounded) {
    auto hook = [](platform::BreakKind, void*) {};
    int slots[17];
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(platform::addBreakHook(hook, &slots[i])) << i;
    EXPECT_EQ(platform::addBreakHook(hook, &slots[16]).code(), platform::StatusCode::Failed);
    for (auto& s : slots) platform::removeBreakHook(hook, &s);
    EXPECT_TRUE(platform::addBreakHook(hook, &slots[0]));
    platform::removeBreakHook(hook, &slots[0]);
    EXPECT_EQ(platform::addBreakHook(nullptr, nullptr).code(), platform::StatusCode::InvalidArgument);

    std::vector<std::string> paths;
    paths.reserve(17);
    for (int i = 0; i < 17; ++i) paths.push_back("/nonexistent/break-path-" + std::to_string(i));
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(platform::registerUnlinkOnBreak(paths[i].c_str())) << i;
    EXPECT_EQ(platform::registerUnlinkOnBreak(paths[16].c_str()).code(), platform::StatusCode::Failed);
    platform::unregisterUnlinkOnBreak(paths[3].c_str());
    EXPECT_TRUE(platform::registerUnlinkOnBreak(paths[16].c_str()));  // the freed place
    for (const std::string& p : paths) platform::unregisterUnlinkOnBreak(p.c_str());

    EXPECT_TRUE(platform::registerUnlinkOnBreak(std::string(4095, 'x').c_str()));
    platform::unregisterUnlinkOnBreak(std::string(4095, 'x').c_str());
    const std::string tooLong(4096, 'x'), farTooLong(5000, 'x');
    for (const char* refused : {tooLong.c_str(), farTooLong.c_str(), "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(platform::registerUnlinkOnBreak(refused).code(), platform::StatusCode::InvalidArgument);
    }
}

}  // namespace
