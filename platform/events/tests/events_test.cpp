// Named events across real processes: each test runs in its own events directory.
#include "platform/events/kit_group.h"
#include "platform/events/named_event.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/peer_process.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using kit_test::PeerProcess;
using platform::EventAccess;
using platform::NamedEvent;
using platform::StatusCode;

namespace {

// Each test gets its own scratch directory, and its "events" subdirectory becomes the events
// directory through VARNEL_EVENTS_DIR. SetUp only names that subdirectory, so it does not exist
// until an event is first made, as OpenOfAMissingEventReportsNotFound checks.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        dir_ = root_ + "/events";
        // This must be set before the test makes or opens any event; peers started later inherit
        // it.
        kit_test::setEnv("VARNEL_EVENTS_DIR", dir_);
    }
    // Unset so a later test in this process does not use this test's directory.
    void TearDown() override { kit_test::unsetEnv("VARNEL_EVENTS_DIR"); }
    // Each call starts a new event_peer beside the test binary, which answers one line per
    // command.
    std::unique_ptr<PeerProcess> peer() { return std::make_unique<PeerProcess>(kit_test::besideSelf("event_peer")); }
    // The index a wait returned, or kTimedOut / kFailed.
    static constexpr int kTimedOut = -2;
    static constexpr int kFailed = -1;
    // Folds a wait into one int: indexes are 0 or more, so -1 and -2 cannot clash. One signalled
    // event gives 0, and a 0 ms wait on an unsignalled one gives kTimedOut.
    static int waitFor(NamedEvent& e, int timeoutMs) {
        NamedEvent* events[] = {&e};
        const platform::Result<int> woke = platform::waitAnyFor(events, timeoutMs);
        return woke ? *woke : woke.code() == StatusCode::TimedOut ? kTimedOut : kFailed;
    }
    // lstat sees the FIFO node itself, even one left by a dead holder that open reports as
    // NotFound.
    bool nodeExists(const std::string& name) const {
        struct stat st {};
        return ::lstat((dir_ + "/" + name).c_str(), &st) == 0;
    }

    kit_test::ScratchDir scratch_{"kit-events"};
    std::string root_;
    std::string dir_;
};

TEST_F(EventsTest, SetInOneProcessWakesAWaiterInAnother) {
    auto p = peer();
    ASSERT_EQ(p->ask("create Ev"), "ok new");
    NamedEvent ev;
    ASSERT_EQ(NamedEvent::open("Ev", ev), StatusCode::Ok);

    // Signalled before the wait starts.
    ASSERT_EQ(ev.set(), StatusCode::Ok);
    // A set made before the wait begins is kept as the byte in the pipe, so the peer's wait takes
    // it and answers 0.
    EXPECT_EQ(p->ask("wait 10000 Ev"), "0");

    // Signalled while the peer is already blocked in its wait.
    p->send("wait -1 Ev");
    // The set may land before or after the peer enters its wait ("-1" means no time-out); either
    // way the peer answers 0.
    ASSERT_EQ(ev.set(), StatusCode::Ok);
    EXPECT_EQ(p->readLine(), "0");

    // The other direction: the peer sets, this process waits.
    ASSERT_EQ(p->ask("set Ev"), "ok");
    EXPECT_EQ(waitFor(ev, 10000), 0);
}

// The state is binary: the second set finds the byte present and adds nothing. So one wait in
// either process takes it, and every later wait times out.
TEST_F(EventsTest, TwoSetsBeforeAWaitWakeOnce) {
    auto p = peer();
    NamedEvent ev;
    ASSERT_EQ(NamedEvent::create("Ev", ev), StatusCode::Ok);
    ASSERT_EQ(p->ask("open Ev"), "ok");

    ASSERT_EQ(ev.set(), StatusCode::Ok);
    ASSERT_EQ(p->ask("set Ev"), "ok");
    EXPECT_EQ(p->ask("wait 10000 Ev"), "0");
    EXPECT_EQ(p->ask("wait 50 Ev"), "timeout");
    EXPECT_EQ(waitFor(ev, 0), kTimedOut);
}

// Four peers make 800 sets in all at once. Because set is serialised by the directory lock and
// sets nothing twice, the pipe holds one byte: one wake, then a time-out.
TEST_F(EventsTest, ConcurrentSettersLeaveOneSignal) {
    NamedEvent ev;
    ASSERT_EQ(NamedEvent::create("Ev", ev), StatusCode::Ok);
    std::vector<std::unique_ptr<PeerProcess>> setters;
    for (int i = 0; i < 4; ++i) {
        setters.push_back(peer());
        ASSERT_EQ(setters.back()->ask("open Ev"), "ok");
    }
    for (auto& s : setters) s->send("setmany 200 Ev");
    // Every "done" is read before waiting, so all sets have finished.
    for (auto& s : setters) EXPECT_EQ(s->readLine(), "done");
    EXPECT_EQ(waitFor(ev, 10000), 0);
    EXPECT_EQ(waitFor(ev, 0), kTimedOut);
}

// Both peers are blocked, or about to be, on the same event before the first set.
TEST_F(EventsTest, OneSetWakesOnlyOneOfTwoWaiters) {
    NamedEvent ev;
    ASSERT_EQ(NamedEvent::create("Ev", ev), StatusCode::Ok);
    auto a = peer();
    auto b = peer();
    ASSERT_EQ(a->ask("open Ev"), "ok");
    ASSERT_EQ(b->ask("open Ev"), "ok");
    a->send("wait 20000 Ev");
    b->send("wait 20000 Ev");
    ASSERT_EQ(ev.set(), StatusCode::Ok);
    // Whichever woke first answers; the second set is for the other one. Had the first set woken
    // both, the second would stay pending here.
    PeerProcess* first = nullptr;
    // Takes whichever peer has an answer line first, for at most 200 rounds.
    for (int i = 0; i < 200 && first == nullptr; ++i) {
        if (a->readable(50))
            first = a.get();
        else if (b->readable(0))
            first = b.get();
    }
    ASSERT_NE(first, nullptr);
    PeerProcess* second = first == a.get() ? b.get() : a.get();
    EXPECT_EQ(first->readLine(), "0");
    // Only the peer still waiting can take this one.
    ASSERT_EQ(ev.set(), StatusCode::Ok);
    EXPECT_EQ(second->readLine(), "0");
    // Two sets and two wakes leave nothing pending.
    EXPECT_EQ(waitFor(ev, 0), kTimedOut);
}

// C is set before B, yet "A B C" wakes on B (index 1), then C (2), then times out, because each
// wait takes the byte it returns.
TEST_F(EventsTest, WaitAnyReturnsTheLowestSignalledIndex) {
    auto p = peer();
    for (const char* n : {"A", "B", "C"}) ASSERT_EQ(p->ask(std::string("create ") + n), "ok new");
    NamedEvent b, c;
    ASSERT_EQ(NamedEvent::open("B", b), StatusCode::Ok);
    ASSERT_EQ(NamedEvent::open("C", c), StatusCode::Ok);
    ASSERT_EQ(c.set(), StatusCode::Ok);
    ASSERT_EQ(b.set(), StatusCode::Ok);
    EXPECT_EQ(p->ask("wait 10000 A B C"), "1");
    EXPECT_EQ(p->ask("wait 10000 A B C"), "2");
    EXPECT_EQ(p->ask("wait 50 A B C"), "timeout");
    // The order of the list decides, not the names.
    ASSERT_EQ(b.set(), StatusCode::Ok);
    ASSERT_EQ(c.set(), StatusCode::Ok);
    // In the list "C A B", C is index 0 and wins over B at index 2.
    EXPECT_EQ(p->ask("wait 10000 C A B"), "0");
    EXPECT_EQ(p->ask("wait 10000 C A B"), "2");
}

TEST_F(EventsTest, ResetClearsASignal) {
    auto p = peer();
    ASSERT_EQ(p->ask("create Ev"), "ok new");
    NamedEvent ev;
    ASSERT_EQ(NamedEvent::open("Ev", ev), StatusCode::Ok);
    ASSERT_EQ(ev.set(), StatusCode::Ok);
    // The peer's reset removes the byte set by this process.
    ASSERT_EQ(p->ask("reset Ev"), "ok");
    EXPECT_EQ(waitFor(ev, 0), kTimedOut);
}

// In each of 300 rounds this process sets Ping and waits for Pong, while the peer waits on Ping
// and sets Pong. A lost signal stalls a round for 10 s and fails it with its number.
TEST_F(EventsTest, PingPongLosesNoSignal) {
    auto p = peer();
    NamedEvent ping, pong;
    ASSERT_EQ(NamedEvent::create("Ping", ping), StatusCode::Ok);
    ASSERT_EQ(NamedEvent::create("Pong", pong), StatusCode::Ok);
    ASSERT_EQ(p->ask("open Ping"), "ok");
    ASSERT_EQ(p->ask("open Pong"), "ok");
    constexpr int kRounds = 300;
    p->send("pingpong " + std::to_string(kRounds) + " Ping Pong");
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(ping.set(), StatusCode::Ok);
        ASSERT_EQ(waitFor(pong, 10000), 0) << "round " << i;
    }
    EXPECT_EQ(p->readLine(), "done");
}

TEST_F(EventsTest, CreateReportsAnExistingEventAndSharesIt) {
    auto p = peer();
    ASSERT_EQ(p->ask("create Ev"), "ok new");
    NamedEvent ev;
    bool existed = false;
    // A live event of that name makes create open it and report existed; the two handles then
    // share one state.
    ASSERT_EQ(NamedEvent::create("Ev", ev, &existed), StatusCode::Ok);
    EXPECT_TRUE(existed);
    ASSERT_EQ(p->ask("set Ev"), "ok");
    EXPECT_EQ(waitFor(ev, 10000), 0);
}

// Whether an event outlives the loss of one holder depends on whether another still holds it.
struct HolderCase {
    const char* label;
    bool secondHolder;    // this process holds the event too
    bool killWithSignal;  // the peer is killed (else it closes its handle)
};

// Lets gtest print a case by its label.
void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.label; }

class EventLifetimeTest : public EventsTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(EventLifetimeTest, EventLivesExactlyAsLongAsItsHolders) {
    const HolderCase& c = GetParam();
    auto p = peer();
    ASSERT_EQ(p->ask("create Ev"), "ok new");
    ASSERT_EQ(p->ask("set Ev"), "ok");
    NamedEvent mine;
    if (c.secondHolder) {
        ASSERT_EQ(NamedEvent::open("Ev", mine), StatusCode::Ok);
    }

    if (c.killWithSignal) {
        // A killed peer cannot close; the kernel closes its descriptor.
        p->kill(SIGKILL);
    } else {
        ASSERT_EQ(p->ask("close Ev"), "ok");
    }

    NamedEvent probe;
    if (c.secondHolder) {
        // Still alive, and still signalled.
        ASSERT_EQ(NamedEvent::open("Ev", probe), StatusCode::Ok);
        // The peer's signal survives because this process still holds the pipe open.
        EXPECT_EQ(waitFor(mine, 10000), 0);
        return;
    }
    // With no holder left, open reports NotFound. After the killed case, the node is also expected
    // to be gone, though a killed holder leaves its node (StaleNode test).
    EXPECT_EQ(NamedEvent::open("Ev", probe), StatusCode::NotFound);
    EXPECT_FALSE(probe.isOpen());
    EXPECT_FALSE(nodeExists("Ev"));
    // A new event of that name starts afresh: not signalled, not "existed".
    bool existed = true;
    // The new event does not inherit the old holder's signal, and existed is false.
    ASSERT_EQ(NamedEvent::create("Ev", probe, &existed), StatusCode::Ok);
    EXPECT_FALSE(existed);
    EXPECT_EQ(waitFor(probe, 0), kTimedOut);
}

// The last argument names each instance after its label.
INSTANTIATE_TEST_SUITE_P(Holders, EventLifetimeTest,
                         ::testing::Values(HolderCase{"KilledOnlyHolder", false, true},
                                           HolderCase{"ClosedOnlyHolder", false, false},
                                           HolderCase{"KilledWithAnotherHolder", true, true},
                                           HolderCase{"ClosedWithAnotherHolder", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EventsTest, StaleNodeOfAKilledHolderIsRecreatedByCreate) {
    auto p = peer();
    ASSERT_EQ(p->ask("create Ev"), "ok new");
    ASSERT_EQ(p->ask("set Ev"), "ok");
    p->kill(SIGKILL);
    // create must detect that nobody holds this node's flock and treat it as absent: it reports a
    // new event with no signal.
    ASSERT_TRUE(nodeExists("Ev"));  // the kernel leaves the node; nobody holds it
    NamedEvent ev;
    bool existed = true;
    ASSERT_EQ(NamedEvent::create("Ev", ev, &existed), StatusCode::Ok);
    EXPECT_FALSE(existed);
    EXPECT_EQ(waitFor(ev, 0), kTimedOut);
}

TEST_F(EventsTest, OpenOfAMissingEventReportsNotFound) {
    // The events directory does not exist yet.
    ASSERT_FALSE(std::filesystem::exists(dir_));
    NamedEvent ev;
    EXPECT_EQ(NamedEvent::open("Nobody", ev), StatusCode::NotFound);
    EXPECT_FALSE(ev.isOpen());
    // It does, and holds other events.
    NamedEvent other;
    ASSERT_EQ(NamedEvent::create("Somebody", other), StatusCode::Ok);
    auto p = peer();
    // The directory now exists, and a name with no node still gives "notfound" in another process.
    EXPECT_EQ(p->ask("open Nobody"), "notfound");
}

TEST_F(EventsTest, BadNamesAreRefused) {
    NamedEvent ev;
    // These names are empty, begin with '.', hold a '/', or are 201 characters, which is over the
    // length limit; create and open both refuse them.
    for (const std::string& name : std::vector<std::string>{"", ".lock", "a/b", "..", std::string(201, 'x')}) {
        EXPECT_EQ(NamedEvent::create(name, ev), StatusCode::InvalidArgument) << '"' << name << '"';
        EXPECT_EQ(NamedEvent::open(name, ev), StatusCode::InvalidArgument) << '"' << name << '"';
    }
}

TEST_F(EventsTest, WaitOnAClosedHandleFails) {
    NamedEvent ev;
    // A default handle has no descriptor, so wait and set fail with EBADF instead of
    // InvalidArgument.
    NamedEvent* events[] = {&ev};
    const platform::Result<int> woke = platform::waitAnyFor(events, 0);
    EXPECT_EQ(woke.code(), StatusCode::Failed);
    EXPECT_EQ(woke.status().errorNumber(), EBADF);
    const platform::Status set = ev.set();
    EXPECT_EQ(set, StatusCode::Failed);
    EXPECT_EQ(set.errorNumber(), EBADF);
}

TEST_F(EventsTest, ModesAndGroup) {
    NamedEvent group, owner;
    ASSERT_EQ(NamedEvent::create("Shared", group), StatusCode::Ok);
    ASSERT_EQ(NamedEvent::create("Private", owner, nullptr, EventAccess::OwnerOnly), StatusCode::Ok);
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ + "/Shared").c_str(), &st), 0);
    // Masking with 07777 compares the permission, set-id and sticky bits only.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, platform::kitGroupId());
    ASSERT_EQ(::lstat((dir_ + "/Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
    // The events directory must not be writable by others.
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
}

TEST_F(EventsTest, WorldWritableDirectoryIsRefused) {
    ASSERT_EQ(::mkdir(dir_.c_str(), 0777), 0);
    // chmod after mkdir sets 0777 even where the umask trimmed mkdir's mode; create then refuses
    // the directory.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    NamedEvent ev;
    EXPECT_EQ(NamedEvent::create("Ev", ev), StatusCode::AccessDenied);
}

TEST_F(EventsTest, AnotherUserCannotOpenAnOwnerOnlyEvent) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    // Lets the other users reach the events directory inside the scratch directory.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    NamedEvent shared, stop;
    ASSERT_EQ(NamedEvent::create("Shared", shared), StatusCode::Ok);
    ASSERT_EQ(NamedEvent::create("Stop", stop, nullptr, EventAccess::OwnerOnly), StatusCode::Ok);
    const gid_t gid = platform::kitGroupId();

    // A member of the kit group who is not the owner.
    auto p = peer();
    // User 65534 with the kit group: a group member who is not the owner.
    ASSERT_EQ(p->ask("become 65534 " + std::to_string(gid)), "ok");
    EXPECT_EQ(p->ask("open Stop"), "denied");
    // The failed open left the peer's handle without a descriptor, so its set fails and the event
    // stays unsignalled.
    EXPECT_EQ(p->ask("set Stop"), "failed");  // no handle to set with
    EXPECT_EQ(waitFor(stop, 0), kTimedOut);
    ASSERT_EQ(p->ask("open Shared"), "ok");
    ASSERT_EQ(p->ask("set Shared"), "ok");
    EXPECT_EQ(waitFor(shared, 10000), 0);

    // Neither owner nor member.
    auto q = peer();
    ASSERT_EQ(q->ask("become 65534 65534"), "ok");
    // Only "not ok" is required: the refusal may show as denied or failed.
    EXPECT_NE(q->ask("open Shared"), "ok");
}

TEST_F(EventsTest, AnOwnerOnlyEventIsNeverMadeOnAnotherUsersStaleNode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start peers as other users";
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    // The first create makes the events directory as root.
    NamedEvent first;  // makes the events directory
    ASSERT_EQ(NamedEvent::create("First", first), StatusCode::Ok);
    const std::string gid = std::to_string(platform::kitGroupId());

    // Two members of the kit group. The first leaves nodes behind by dying; the sticky
    // directory does not let the second remove them.
    auto dead = peer();
    ASSERT_EQ(dead->ask("become 65534 " + gid), "ok");
    ASSERT_EQ(dead->ask("create Stop"), "ok new");
    ASSERT_EQ(dead->ask("create Shared"), "ok new");
    dead->kill(SIGKILL);

    auto other = peer();
    ASSERT_EQ(other->ask("become 65533 " + gid), "ok");
    // An owner-only event refuses a stale node that another user owns, and create fails.
    EXPECT_EQ(other->ask("create Stop owner"), "failed");
    EXPECT_EQ(other->ask("create Shared"), "ok new");  // a group event may use it
}

}  // namespace
