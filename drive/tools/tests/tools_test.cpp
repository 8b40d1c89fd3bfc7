// The real Pinvol, Unpinvol and Syncvol against a watcher on a thread of this process (on the
// recording fake volume system), or against no service at all.
#include "drive/service/drive_event_names.h"
#include "drive/service/tests/watcher_rig.h"
#include "platform/base/error_text.h"
#include "platform/events/named_event.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/signal_until_ended.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

using kit_test::besideSelf;
using platform::NamedEvent;
using platform::StatusCode;
using testdrive::WatcherRig;

struct ToolRun {
    int code = -1;
    std::string out, err;
};

ToolRun runTool(const std::string& tool, std::vector<std::string> args = {}) {
    args.insert(args.begin(), besideSelf(tool));
    platform::CapturedRun r;
    ToolRun t;
    if (platform::runAndCapture(args, r) && r.status.exited) t.code = r.status.code;
    t.out = r.out;
    t.err = r.err;
    return t;
}

std::string notFoundText(const char* tool) {
    return std::string(tool) + ": Failed to get event (" + std::to_string(ENOENT) + ")\n";
}

// No service: the event directory is empty.
class NoServiceTest : public ::testing::Test {
protected:
    WatcherRig rig_;  // not started
};

TEST_F(NoServiceTest, EachToolAnswersAsWithoutAService) {
    const ToolRun pin = runTool("Pinvol", {"-v"});
    EXPECT_EQ(pin.code, 152);
    EXPECT_EQ(pin.err, notFoundText("Pinvol"));
    EXPECT_EQ(pin.out, "");

    const ToolRun unpin = runTool("Unpinvol", {"-v"});
    EXPECT_EQ(unpin.code, 0);
    EXPECT_EQ(unpin.out, "Unpinvol: Emulation drive is already unlocked\n");

    const ToolRun sync = runTool("Syncvol", {"whatever", "-x"});
    EXPECT_EQ(sync.code, 0);
    EXPECT_EQ(sync.out, std::string("Syncvol: Failed to get event\n") + platform::errorText(ENOENT) + "\n");
}

struct ArgumentCase {
    const char* tool;
    std::vector<std::string> args;
    int code;
    const char* err;
};

TEST_F(NoServiceTest, BadArgumentsAreAllReportedAndTouchNothing) {
    ASSERT_TRUE(rig_.start());
    const ArgumentCase cases[] = {
        {"Pinvol", {"-x"}, 150, "Pinvol: command-line arg \"-x\" not recognized\n"},
        {"Pinvol",
         {"-v", "-q", "V", "-V"},
         150,
         "Pinvol: command-line arg \"-q\" not recognized\nPinvol: command-line arg \"V\" not recognized\n"},
        {"Unpinvol", {"-verbose"}, 170, "Unpinvol: command-line arg \"-verbose\" not recognized\n"},
        {"Unpinvol", {"/v", "-v"}, 170, "Unpinvol: command-line arg \"/v\" not recognized\n"},
    };
    for (const ArgumentCase& c : cases) {
        const ToolRun r = runTool(c.tool, c.args);
        EXPECT_EQ(r.code, c.code) << c.tool;
        EXPECT_EQ(r.err, c.err) << c.tool;
        EXPECT_EQ(r.out, "") << c.tool;
    }
    EXPECT_EQ(rig_.fake().count("remount"), 0);
    // -v twice, in either case, is accepted.
    const ToolRun ok = runTool("Pinvol", {"-v", "-V"});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "Pinvol: launch event was signalled\n");
    ASSERT_TRUE(rig_.stop());
}

TEST(Tools, LockAndUnlockRoundTrip) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());

    ToolRun r = runTool("Pinvol");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");  // quiet without -v
    EXPECT_TRUE(rig.exists(drive::kUnlockEvent));
    EXPECT_TRUE(rig.fake().readOnly());

    r = runTool("Pinvol", {"-v"});  // locked already
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Pinvol: has already been lanched\n");
    EXPECT_EQ(rig.fake().count("remount-ro"), 1);

    r = runTool("Unpinvol", {"-V"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Unpinvol: emulation drive unlocked\n");
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
    EXPECT_FALSE(rig.fake().readOnly());

    r = runTool("Unpinvol", {"-v"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Unpinvol: Emulation drive is already unlocked\n");
    ASSERT_TRUE(rig.stop());
}

TEST(Tools, RefusedLockAndUnlockAreReported) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    rig.fake().setWritersOpen(1);
    ToolRun r = runTool("Pinvol", {"-v"});
    EXPECT_EQ(r.code, 153);
    EXPECT_EQ(r.out, "Pinvol: drive lock attempt was cancelled\n");
    EXPECT_EQ(rig.retryQuestions(), 1);

    rig.fake().setWritersOpen(0);
    ASSERT_EQ(runTool("Pinvol").code, 0);
    rig.fake().setRemountError(EIO);
    r = runTool("Unpinvol", {"-v"});
    EXPECT_EQ(r.code, 175);
    EXPECT_EQ(r.out, "Unpinvol: drive unlock attempt was cancelled\n");
    EXPECT_TRUE(rig.exists(drive::kUnlockEvent));  // still locked, and still said so
    rig.fake().setRemountError(0);
    ASSERT_TRUE(rig.stop());
    EXPECT_FALSE(rig.fake().readOnly());
}

TEST(Tools, AStaleFailureDoesNotAnswerANewRequest) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    // Failures left signalled by earlier runs that ended without taking them.
    ASSERT_TRUE(rig.set(drive::kLockFailedEvent));
    EXPECT_EQ(runTool("Pinvol").code, 0);
    EXPECT_TRUE(rig.fake().readOnly());
    ASSERT_TRUE(rig.set(drive::kUnlockFailedEvent));
    EXPECT_EQ(runTool("Unpinvol").code, 0);
    EXPECT_FALSE(rig.fake().readOnly());
    ASSERT_TRUE(rig.stop());
}

TEST(Tools, ASecondToolOfAKindSendsNoRequest) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    {
        NamedEvent waiting;  // another Pinvol waiting for its answer
        ASSERT_EQ(NamedEvent::create(drive::kLockLaunchEvent, waiting), StatusCode::Ok);
        const ToolRun r = runTool("Pinvol", {"-v"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Pinvol: Emulation drive has already been locked\n");
    }
    ASSERT_EQ(runTool("Pinvol").code, 0);
    {
        NamedEvent waiting;  // another Unpinvol
        ASSERT_EQ(NamedEvent::create(drive::kUnlockSucceededEvent, waiting), StatusCode::Ok);
        const ToolRun r = runTool("Unpinvol", {"-v"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Unpinvol: Emulation drive has already been unlocked\n");
        EXPECT_TRUE(rig.fake().readOnly());
    }
    ASSERT_TRUE(rig.stop());
    EXPECT_EQ(rig.fake().count("remount-ro"), 1);
}

TEST(Tools, SyncvolAsksForOneFlushAndDoesNotWait) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(runTool("Pinvol").code, 0);
    // While locked the flushes wait; two of them make one.
    EXPECT_EQ(runTool("Syncvol").code, 0);
    const ToolRun r = runTool("Syncvol");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(runTool("Unpinvol").code, 0);
    ASSERT_TRUE(rig.stop());
    EXPECT_EQ(rig.fake().count("syncfs"), 1);
}

// A service that never answers: the tool waits until Ctrl-C or Ctrl-Break ends it.
struct BreakCase {
    const char* tool;
    const char* requestEvent;
    const char* failureEvent;
    int signal;
    int code;
};

TEST(Tools, CtrlCAndCtrlBreakEndAWaitingTool) {
    const BreakCase cases[] = {
        {"Pinvol", drive::kLockEvent, drive::kLockFailedEvent, SIGINT, 155},
        {"Pinvol", drive::kLockEvent, drive::kLockFailedEvent, SIGQUIT, 155},
        {"Unpinvol", drive::kUnlockEvent, drive::kUnlockFailedEvent, SIGINT, 172},
        {"Unpinvol", drive::kUnlockEvent, drive::kUnlockFailedEvent, SIGQUIT, 172},
    };
    for (const BreakCase& c : cases) {
        WatcherRig rig;  // not started: this test plays the silent service
        NamedEvent request, failure;
        ASSERT_EQ(NamedEvent::create(c.requestEvent, request), StatusCode::Ok);
        ASSERT_EQ(NamedEvent::create(c.failureEvent, failure), StatusCode::Ok);
        auto tool = platform::Process::start({besideSelf(c.tool)});
        ASSERT_TRUE(tool.ok()) << tool.status();
        NamedEvent* events[] = {&request};
        ASSERT_EQ(platform::waitAnyFor(events, 20000).valueOr(-1), 0) << c.tool;  // its request arrived
        const platform::ExitStatus status = kit_test::signalUntilEnded(*tool, c.signal);
        EXPECT_TRUE(status.exited) << c.tool;
        EXPECT_EQ(status.code, c.code) << c.tool << " signal " << c.signal;
        // Its result event went with it.
        NamedEvent result;
        EXPECT_EQ(NamedEvent::open(
                      std::string(c.tool) == "Pinvol" ? drive::kLockLaunchEvent : drive::kUnlockSucceededEvent, result),
                  StatusCode::NotFound);
    }
}

TEST(Tools, AnAbandonedLockEndsTheWatcherUnlocked) {
    // Pinvol is ended with Ctrl-C while the service still retries its lock; the lock then
    // succeeds, the watcher finds no launch event, and ends after unlocking.
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    rig.fake().setWritersOpen(1);
    // The question comes from the watcher thread once the tool has asked for the lock: the hook
    // is in place before the tool starts, and finds the tool only after it has been stored.
    std::mutex toolMutex;
    std::optional<platform::Process> tool;
    platform::ExitStatus toolStatus;
    rig.setQuestionHook([&] {
        std::lock_guard lock(toolMutex);
        EXPECT_TRUE(tool->sendSignal(SIGINT));
        toolStatus = tool->wait();
        rig.fake().setWritersOpen(0);
        return true;  // Retry
    });
    {
        std::lock_guard lock(toolMutex);
        auto started = platform::Process::start({besideSelf("Pinvol")});
        ASSERT_TRUE(started.ok()) << started.status();
        tool = std::move(*started);
    }
    ASSERT_TRUE(rig.waitEnded());
    EXPECT_EQ(toolStatus.code, 155);
    EXPECT_FALSE(rig.watcher().StoppedOnRequest());
    EXPECT_EQ(rig.fake().count("remount-rw"), 1);
    EXPECT_FALSE(rig.fake().readOnly());
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
}

}  // namespace
