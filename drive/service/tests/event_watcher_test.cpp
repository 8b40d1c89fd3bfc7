// The watcher on its thread, driven by events from this process: orders of service, pending
// flushes, stop while locked, and the ways its run ends.
#include "drive/service/drive_event_names.h"
#include "drive/service/tests/watcher_rig.h"
#include "platform/events/kit_group.h"
#include "platform/events/named_event.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/peer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::NamedEvent;
using platform::StatusCode;
using testdrive::WatcherRig;

constexpr int kBoundMs = 20000;

int waitFor(NamedEvent& e) {
    NamedEvent* events[] = {&e};
    return platform::waitAnyFor(events, kBoundMs).valueOr(-1);
}

// Plays the lock tool's part: returns 0 for success, 1 for the failure event, else the wait result.
int requestLock(WatcherRig& rig) {
    NamedEvent launch, failed;
    if (NamedEvent::create(drive::kLockLaunchEvent, launch) != StatusCode::Ok ||
        NamedEvent::open(drive::kLockFailedEvent, failed) != StatusCode::Ok || !rig.set(drive::kLockEvent)) {
        return -10;
    }
    NamedEvent* answers[] = {&launch, &failed};
    return platform::waitAnyFor(answers, kBoundMs).valueOr(-1);
}

// Plays the unlock tool's part.
int requestUnlock(WatcherRig& rig) {
    NamedEvent succeeded, failed;
    if (NamedEvent::create(drive::kUnlockSucceededEvent, succeeded) != StatusCode::Ok ||
        NamedEvent::open(drive::kUnlockFailedEvent, failed) != StatusCode::Ok || !rig.set(drive::kUnlockEvent)) {
        return -10;
    }
    NamedEvent* answers[] = {&succeeded, &failed};
    return platform::waitAnyFor(answers, kBoundMs).valueOr(-1);
}

std::ptrdiff_t position(const std::vector<std::string>& calls, const std::string& prefix) {
    const auto it =
        std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    return it == calls.end() ? -1 : it - calls.begin();
}

TEST(EventWatcher, MakesItsFiveEventsWithTheirModes) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    for (const char* name : {drive::kLockEvent, drive::kSyncEvent, drive::kStopEvent, drive::kLockFailedEvent,
                             drive::kUnlockFailedEvent}) {
        EXPECT_TRUE(rig.exists(name)) << name;
        struct stat st {};
        ASSERT_EQ(::lstat((rig.root() + "/events/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, std::string(name) == drive::kStopEvent ? 0600u : 0660u) << name;
    }
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
    ASSERT_TRUE(rig.stop());
    EXPECT_TRUE(rig.watcher().StoppedOnRequest());
    // CloseEvents closed every event it made: none is left.
    for (const char* name : {drive::kLockEvent, drive::kSyncEvent, drive::kStopEvent, drive::kLockFailedEvent,
                             drive::kUnlockFailedEvent}) {
        EXPECT_FALSE(rig.exists(name)) << name;
    }
}

TEST(EventWatcher, AnotherUserCanAskButCannotStopIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(::chmod(rig.root().c_str(), 0755), 0);  // lets the other user reach the events
    // A member of the kit group other than the service's user, as a real process.
    kit_test::PeerProcess other(kit_test::besideSelf("event_peer"));
    ASSERT_EQ(other.ask("become 65534 " + std::to_string(platform::kitGroupId())), "ok");
    EXPECT_EQ(other.ask(std::string("open ") + drive::kStopEvent), "denied");
    EXPECT_EQ(other.ask(std::string("set ") + drive::kStopEvent), "failed");
    EXPECT_EQ(other.ask(std::string("open ") + drive::kSyncEvent), "ok");
    ASSERT_EQ(other.ask(std::string("set ") + drive::kSyncEvent), "ok");
    // The watcher still runs: the flush it asked for is served before the stop (the main wait
    // serves the flush first when both are signalled).
    EXPECT_FALSE(rig.ended());
    ASSERT_TRUE(rig.stop());
    EXPECT_TRUE(rig.watcher().StoppedOnRequest());
    EXPECT_EQ(rig.fake().count("syncfs"), 1);
}

TEST(EventWatcher, LockCreatesTheUnlockEventAndUnlockRemovesIt) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(requestLock(rig), 0);
    EXPECT_TRUE(rig.exists(drive::kUnlockEvent));
    EXPECT_TRUE(rig.fake().readOnly());
    ASSERT_EQ(requestUnlock(rig), 0);
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
    EXPECT_FALSE(rig.fake().readOnly());
    ASSERT_TRUE(rig.stop());
}

TEST(EventWatcher, FlushRequestsWhileLockedAreServedOnceAfterTheUnlock) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(requestLock(rig), 0);
    ASSERT_TRUE(rig.set(drive::kSyncEvent));
    ASSERT_TRUE(rig.set(drive::kSyncEvent));
    ASSERT_EQ(requestUnlock(rig), 0);
    // Stop comes after the flush in the main wait's order, so the pending flush runs first.
    ASSERT_TRUE(rig.stop());
    const auto calls = rig.fake().calls();
    EXPECT_EQ(rig.fake().count("syncfs"), 1);
    EXPECT_GT(position(calls, "syncfs"), position(calls, "remount-rw"));
    EXPECT_GE(position(calls, "remount-rw"), 0);
}

TEST(EventWatcher, LockAndStopTogetherLockFirstThenUnlock) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    // While the watcher is busy with a first lock that fails, a stop and a second lock arrive,
    // the stop first; the next wait finds both signalled.
    rig.fake().setWritersOpen(1);
    rig.setQuestionHook([&] {
        rig.set(drive::kStopEvent);
        rig.set(drive::kLockEvent);
        rig.fake().setWritersOpen(0);
        return false;
    });
    NamedEvent launch, failed;
    ASSERT_EQ(NamedEvent::create(drive::kLockLaunchEvent, launch), StatusCode::Ok);
    ASSERT_EQ(NamedEvent::open(drive::kLockFailedEvent, failed), StatusCode::Ok);
    ASSERT_TRUE(rig.set(drive::kLockEvent));
    EXPECT_EQ(waitFor(failed), 0);  // the first lock
    ASSERT_TRUE(rig.waitEnded());
    EXPECT_EQ(waitFor(launch), 0);  // the second lock was served before the stop
    EXPECT_EQ(rig.fake().count("remount-rw"), 1);
    EXPECT_FALSE(rig.fake().readOnly());
    EXPECT_TRUE(rig.watcher().StoppedOnRequest());
}

TEST(EventWatcher, StopWhileLockedUnlocks) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(requestLock(rig), 0);
    ASSERT_TRUE(rig.stop());
    EXPECT_FALSE(rig.fake().readOnly());
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
    EXPECT_FALSE(std::filesystem::exists(rig.recordPath()));
}

TEST(EventWatcher, AFailedLockIsReportedAndTheWatcherGoesOn) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    rig.fake().setWritersOpen(1);
    EXPECT_EQ(requestLock(rig), 1);
    EXPECT_EQ(rig.retryQuestions(), 1);
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
    rig.fake().setWritersOpen(0);
    EXPECT_EQ(requestLock(rig), 0);
    ASSERT_TRUE(rig.stop());
}

TEST(EventWatcher, AFailedUnlockKeepsTheDriveLockedAndSaysSo) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(requestLock(rig), 0);
    rig.fake().setRemountError(EIO);
    EXPECT_EQ(requestUnlock(rig), 1);
    EXPECT_TRUE(rig.fake().readOnly());
    // Still locked, and the event that says so is still there.
    EXPECT_TRUE(rig.exists(drive::kUnlockEvent));
    rig.fake().setRemountError(0);
    ASSERT_TRUE(rig.stop());
    EXPECT_FALSE(rig.fake().readOnly());
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
}

TEST(EventWatcher, ALockWithoutALaunchEventEndsTheWatcherUnlocked) {
    WatcherRig rig;
    ASSERT_TRUE(rig.start());
    NamedEvent failed;
    ASSERT_EQ(NamedEvent::open(drive::kLockFailedEvent, failed), StatusCode::Ok);
    ASSERT_TRUE(rig.set(drive::kLockEvent));
    EXPECT_EQ(waitFor(failed), 0);
    ASSERT_TRUE(rig.waitEnded());
    EXPECT_FALSE(rig.watcher().StoppedOnRequest());
    EXPECT_EQ(rig.fake().count("remount-ro"), 1);
    EXPECT_FALSE(rig.fake().readOnly());
    EXPECT_FALSE(rig.exists(drive::kUnlockEvent));
}

TEST(EventWatcher, AMissingDriveLetterEndsTheWatcher) {
    WatcherRig rig;
    rig.setLetterValue("");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.set(drive::kSyncEvent));
    ASSERT_TRUE(rig.waitEnded());
    EXPECT_FALSE(rig.watcher().StoppedOnRequest());
    EXPECT_EQ(rig.fake().count("syncfs"), 0);
    EXPECT_FALSE(rig.exists(drive::kSyncEvent));
}

TEST(EventWatcher, AnEventNameInUseMeansNoWatcher) {
    WatcherRig rig;
    NamedEvent leftover;
    ASSERT_EQ(NamedEvent::create(drive::kStopEvent, leftover), StatusCode::Ok);
    EXPECT_FALSE(rig.start());
    EXPECT_TRUE(rig.waitEnded());
    EXPECT_FALSE(rig.watcher().EventsCreated());
    EXPECT_FALSE(rig.exists(drive::kLockEvent));  // what it made, it closed again
}

TEST(EventWatcher, ImageBackedDriveIsLockedAgainstWriters) {
    WatcherRig rig(WatcherRig::Backend::Directory);
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(requestLock(rig), 0);
    const int fd = ::open(rig.driveDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ASSERT_EQ(requestUnlock(rig), 0);
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ::close(fd);
    ASSERT_TRUE(rig.stop());
}

}  // namespace
