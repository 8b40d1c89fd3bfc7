/*
 * Runs the test peer program, whose path comes from PROCESS_TEST_PEER, through start,
 * runAndCapture and startDetached, and checks what reaches the child and what comes back:
 * arguments verbatim, exit codes and signals, start errors with their errno, working directory and
 * environment, inherited descriptors, the detached program's parent, peak resident memory, and
 * tryWait with signalling. The peer's mode is argv[1] and its output is compared exactly.
 */
#include "platform/process/process.h"

#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(ProcessTest, ArgumentsReachTheProgramVerbatim) {
    const std::vector<std::string> awkward = {"two words",   "\"double\"", "'single'",  "$HOME", "`id`",
                                              "a;b",         "x|y",        "*",         "&&",    "",
                                              "back\\slash", "new\nline",  "> out.txt", "-c"};
    // The peer's args mode prints each argument as <arg> on a line of its own, so any shell
    // splitting, quoting or expansion would change the expected text.
    std::vector<std::string> argv = {PROCESS_TEST_PEER, "args"};
    argv.insert(argv.end(), awkward.begin(), awkward.end());
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture(argv, run));
    ASSERT_TRUE(run.status.success());
    std::string expected;
    for (const auto& a : awkward) expected += "<" + a + ">\n";
    EXPECT_EQ(run.out, expected);
    // The "> out.txt" argument would have created this file had a shell redirected it.
    EXPECT_FALSE(fs::exists("out.txt"));
}

TEST(ProcessTest, ExitCodesAndSignalsAreReported) {
    struct Case {
        std::vector<std::string> args;
        bool exited;
        int value;  // exit code or signal
    } cases[] = {
        {{"exit", "0"}, true, 0},
        {{"exit", "1"}, true, 1},
        {{"exit", "200"}, true, 200},
        {{"exit", "255"}, true, 255},
        {{"signal", std::to_string(SIGTERM)}, false, SIGTERM},
        {{"signal", std::to_string(SIGKILL)}, false, SIGKILL},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {PROCESS_TEST_PEER};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto p = platform::Process::start(argv);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->running());
        const auto status = p->wait();
        EXPECT_FALSE(p->running());
        EXPECT_EQ(status.exited, c.exited) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(status.signalled, !c.exited);
        EXPECT_EQ(c.exited ? status.code : status.signal, c.value) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(status.success(), c.exited && c.value == 0);
    }
}

TEST(ProcessTest, FailuresToStartAreReportedAtStart) {
    const kit_test::ScratchDir scratch("process-test");
    const fs::path dir = scratch.path();
    // Written without execute permission, so starting it fails with EACCES instead of running the
    // script.
    std::ofstream(dir / "plain") << "#!/bin/sh\nexit 0\n";  // not executable

    struct Case {
        std::vector<std::string> argv;
        platform::ProcessOptions options;
        int error;
    } cases[] = {
        {{(dir / "missing").string()}, {}, ENOENT},
        {{(dir / "plain").string()}, {}, EACCES},
        {{PROCESS_TEST_PEER, "exit", "0"}, {(dir / "nodir").string(), {}, false, -1, -1, -1}, ENOENT},
        {{}, {}, EINVAL},
        // A bare name is not looked up on PATH unless asked for.
        {{"true"}, {}, ENOENT},
    };
    for (const auto& c : cases) {
        const auto started = platform::Process::start(c.argv, c.options);
        EXPECT_FALSE(started);
        EXPECT_EQ(started.status().errorNumber(), c.error) << (c.argv.empty() ? "(empty)" : c.argv[0]);
    }
    platform::ProcessOptions search;
    search.searchPath = true;
    auto p = platform::Process::start({"true"}, search);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->wait().success());
}

TEST(ProcessTest, WorkingDirectoryAndEnvironmentAdditions) {
    kit_test::setEnv("KIT_PROCESS_TEST_VALUE", "parent");
    struct Case {
        platform::ProcessOptions options;
        std::string expected;
    } cases[] = {
        {{}, fs::current_path().string() + "\nparent\n"},
        {{"/", {{"KIT_PROCESS_TEST_VALUE", "child value"}}, false, -1, -1, -1}, "/\nchild value\n"},
        {{"/tmp", {{"OTHER", "1"}}, false, -1, -1, -1}, fs::canonical("/tmp").string() + "\nparent\n"},
    };
    for (const auto& c : cases) {
        platform::CapturedRun run;
        ASSERT_TRUE(platform::runAndCapture({PROCESS_TEST_PEER, "where", "KIT_PROCESS_TEST_VALUE"}, run, c.options));
        EXPECT_EQ(run.out, c.expected);
    }
    kit_test::unsetEnv("KIT_PROCESS_TEST_VALUE");
}

// A descriptor handed over under its own number reaches the child even when it is close-on-exec,
// as descriptors a program opens for its children usually are.
TEST(ProcessTest, StandardDescriptorsGivenUnderTheirOwnNumberReachTheChild) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int savedOut = ::dup(1);
    ASSERT_GE(savedOut, 0);
    std::fflush(stdout);
    // dup3 with O_CLOEXEC makes descriptor 1 close-on-exec, the case where only the dup2 file
    // action lets it reach the child.
    ASSERT_EQ(::dup3(fds[1], 1, O_CLOEXEC), 1);  // standard output is now the pipe, close-on-exec
    platform::ProcessOptions options;
    options.stdoutFd = 1;
    auto p = platform::Process::start({PROCESS_TEST_PEER, "args", "reached"}, options);
    ::dup2(savedOut, 1);  // standard output back before anything is checked
    ::close(savedOut);
    ::close(fds[1]);
    ASSERT_TRUE(p);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_TRUE(p->wait().success());
    EXPECT_EQ(out, "<reached>\n");
}

TEST(ProcessTest, DetachedProgramIsNoChildOfTheCaller) {
    const kit_test::ScratchDir scratch("process-detach");
    const fs::path file = fs::path(scratch.path()) / "ppid";
    const platform::Status detached = platform::startDetached({PROCESS_TEST_PEER, "ppid", file.string()});
    ASSERT_TRUE(detached.ok()) << detached;
    // Bounded wait for the detached program's report (it runs on its own).
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(file));
    int parent = 0;
    std::ifstream(file) >> parent;
    // The detached program's parent is init or a subreaper, never this test process.
    EXPECT_NE(parent, static_cast<int>(::getpid()));
    EXPECT_GT(parent, 0);

    const platform::Status missing = platform::startDetached({scratch.file("missing")});
    // The start error travels from the intermediate through the pipe as ENOENT, which the status
    // reports as NotFound.
    EXPECT_EQ(missing, platform::StatusCode::NotFound);
    EXPECT_EQ(missing.errorNumber(), ENOENT);
}

// The memory a process held at its most comes with its end, whichever way it is waited for.
TEST(ProcessTest, TheEndTellsThePeakResidentMemory) {
    for (const bool polled : {false, true}) {
        long peak[2] = {};
        // The 0 MiB run gives the baseline, which already includes memory the child started with
        // from its parent.
        for (const int mebibytes : {0, 64}) {
            auto p = platform::Process::start({PROCESS_TEST_PEER, "hold", std::to_string(mebibytes)});
            ASSERT_TRUE(p);
            std::optional<platform::ExitStatus> status;
            if (polled)
                kit_test::waitUntil([&] { return (status = p->tryWait()).has_value(); }, 30000);
            else
                status = p->wait();
            ASSERT_TRUE(status && status->success());
            peak[mebibytes ? 1 : 0] = status->peakResidentKiB;
        }
        EXPECT_GT(peak[0], 0) << "polled " << polled;
        // 64 MiB is 65536 KiB; requiring only 61440 KiB above the baseline leaves slack in the
        // measurement.
        EXPECT_GE(peak[1], peak[0] + 60 * 1024) << "polled " << polled;
    }
}

TEST(ProcessTest, TryWaitAndSignal) {
    auto p = platform::Process::start({"/bin/sleep", "30"});
    ASSERT_TRUE(p);
    // sleep 30 is still running, so tryWait reports nothing yet.
    EXPECT_FALSE(p->tryWait());
    EXPECT_TRUE(p->sendSignal(SIGTERM).ok());
    const auto status = p->wait();
    EXPECT_TRUE(status.signalled);
    EXPECT_EQ(status.signal, SIGTERM);
    // wait forgot the pid, so signalling now reports NotFound.
    EXPECT_EQ(p->sendSignal(SIGTERM), platform::StatusCode::NotFound);
}

}  // namespace
