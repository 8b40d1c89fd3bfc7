#include "platform/net/local_socket.h"

#include "platform/base/user_account.h"
#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

class DeviceSocketTest : public ::testing::Test {
protected:
    kit_test::ScratchDir scratch{"usbsock"};
    std::string dir = scratch.path();
};

TEST(DeviceSocketDirectory, VariableThenSettingThenDefault) {
    const kit_test::ScopedEnv saved("VARNEL_USB_DIR");
    const struct {
        const char* variable;  // null: unset
        std::string configured;
        std::string expected;
    } cases[] = {
        {nullptr, "", "/run/varnel/usb"},
        {nullptr, "/srv/usb", "/srv/usb"},
        {"/tmp/u", "/srv/usb", "/tmp/u"},
        {"", "/srv/usb", "/srv/usb"},  // an empty variable is no override
    };
    for (const auto& c : cases) {
        if (c.variable)
            kit_test::setEnv("VARNEL_USB_DIR", c.variable);
        else
            kit_test::unsetEnv("VARNEL_USB_DIR");
        EXPECT_EQ(deviceSocketDirectory(c.configured), c.expected) << c.configured;
    }
}

TEST_F(DeviceSocketTest, ListenerHasModeAndGroupAndCarriesBytesBothWays) {
    const gid_t group = 12345;
    LocalListener listener;
    ASSERT_TRUE(listener.open(dir + "/dev0", 0660, group).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/dev0").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group);

    LocalStream client = connectLocal(dir + "/dev0").valueOr(LocalStream());
    ASSERT_TRUE(client.valid());
    LocalStream server = listener.accept();
    ASSERT_TRUE(server.valid());
    const Result<PeerCredentials> peer = server.peerCredentials();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->pid, ::getpid());

    const char hello[] = "hello";
    ASSERT_TRUE(client.writeAll(hello, sizeof hello).ok());
    char got[sizeof hello];
    ASSERT_TRUE(server.readAll(got, sizeof got).ok());
    EXPECT_STREQ(got, hello);
    server.shutdown();
    EXPECT_EQ(client.readAll(got, 1), StatusCode::Closed);  // end of stream
    EXPECT_FALSE(client.writeAll(hello, sizeof hello) && client.writeAll(hello, sizeof hello) &&
                 client.readAll(got, 1));  // no SIGPIPE either

    listener.close();
    EXPECT_NE(::access((dir + "/dev0").c_str(), F_OK), 0);
}

// The bounded calls give up on a peer that sends nothing, or takes nothing, for their bound; a
// peer that keeps going is waited for however long the whole takes.
TEST_F(DeviceSocketTest, BoundedReadsAndWritesGiveUpOnlyOnAQuietPeer) {
    LocalListener listener;
    ASSERT_TRUE(listener.open(dir + "/quiet", 0660, kProcessGroup).ok());
    LocalStream client = connectLocal(dir + "/quiet").valueOr(LocalStream());
    ASSERT_TRUE(client.valid());
    LocalStream server = listener.accept();
    ASSERT_TRUE(server.valid());

    char got[16] = {};
    EXPECT_EQ(server.readSome(got, sizeof got, 50).status(), StatusCode::TimedOut);
    EXPECT_EQ(server.readSome(got, sizeof got, 0).status(), StatusCode::TimedOut);
    ASSERT_TRUE(client.writeAll("abc", 3).ok());
    const Result<std::size_t> some = server.readSome(got, sizeof got, 50);
    ASSERT_TRUE(some.ok()) << some.status();
    EXPECT_EQ(std::string(got, *some), "abc");

    // Nobody reads: the socket's buffer fills and the write gives up, having sent what fitted.
    const std::vector<char> big(8 << 20, 'x');
    EXPECT_EQ(server.writeAll(big.data(), big.size(), 50), StatusCode::TimedOut);
    // A reader that takes everything: the same bound never ends a write that makes progress.
    LocalStream other = connectLocal(dir + "/quiet").valueOr(LocalStream());
    ASSERT_TRUE(other.valid());
    LocalStream served = listener.accept();
    ASSERT_TRUE(served.valid());
    auto reader = std::async(std::launch::async, [&] {
        std::vector<char> back(big.size());
        return other.readAll(back.data(), back.size()).ok() && back == big;
    });
    EXPECT_TRUE(served.writeAll(big.data(), big.size(), 10000).ok());
    EXPECT_TRUE(reader.get());

    other.close();
    EXPECT_EQ(served.readSome(got, sizeof got, 10000).status(), StatusCode::Closed);
}

TEST_F(DeviceSocketTest, ServedSocketPlainFileAndLongPathAreRefused) {
    LocalListener live;
    ASSERT_TRUE(live.open(dir + "/live", 0660, kProcessGroup).ok());
    LocalListener second;
    const Status served = second.open(dir + "/live", 0660, kProcessGroup);
    EXPECT_EQ(served, StatusCode::Busy);
    EXPECT_EQ(served.message(), dir + "/live is served by another process");
    std::ofstream(dir + "/plain") << "x";
    const Status plain = second.open(dir + "/plain", 0660, kProcessGroup);
    EXPECT_EQ(plain.message(), dir + "/plain exists and is not a socket");
    EXPECT_EQ(second.open(dir + "/" + std::string(200, 'n'), 0660, kProcessGroup), StatusCode::InvalidArgument);
}

TEST_F(DeviceSocketTest, LeftoverSocketFileWithoutListenerIsTakenOver) {
    const std::string path = dir + "/left";
    // A socket bound by a child that then died.
    const pid_t child = ::fork();
    if (child == 0) {
        LocalListener l;
        ::_exit(l.open(path, 0660, kProcessGroup).ok() ? 0 : 1);  // no close: file stays
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);
    LocalListener listener;
    EXPECT_TRUE(listener.open(path, 0660, kProcessGroup).ok()) << "open";
}

TEST_F(DeviceSocketTest, CloseWakesABlockedAccept) {
    LocalListener listener;
    ASSERT_TRUE(listener.open(dir + "/wake", 0660, kProcessGroup).ok());
    bool gotInvalid = false;
    std::thread acceptor([&] { gotInvalid = !listener.accept().valid(); });
    listener.close();
    acceptor.join();
    EXPECT_TRUE(gotInvalid);
}

// After close() nothing more is accepted, not even a client that connected before (its stream
// ends once the old socket is released), and the listener can be opened again on the same path.
TEST_F(DeviceSocketTest, ClosedListenerAcceptsNothingAndOpensAgain) {
    const std::string path = dir + "/again";
    LocalListener listener;
    ASSERT_TRUE(listener.open(path, 0660, kProcessGroup).ok()) << "open";
    LocalStream early = connectLocal(path).valueOr(LocalStream());
    ASSERT_TRUE(early.valid());
    listener.close();
    EXPECT_FALSE(listener.isOpen());
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(listener.accept().valid());
    EXPECT_FALSE(connectLocal(path).ok());

    ASSERT_TRUE(listener.open(path, 0660, kProcessGroup).ok()) << "open";
    char byte = 0;
    EXPECT_FALSE(early.readAll(&byte, 1).ok());  // never served: ended with the old socket
    LocalStream client = connectLocal(path).valueOr(LocalStream());
    ASSERT_TRUE(client.valid());
    LocalStream server = listener.accept();
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(client.writeAll("x", 1).ok());
    ASSERT_TRUE(server.readAll(&byte, 1).ok());
    EXPECT_EQ(byte, 'x');
}

// Out of descriptors, accept waits and tries again instead of giving up: the connection that
// waited in the backlog is taken once a descriptor is free.
TEST_F(DeviceSocketTest, AcceptOutOfDescriptorsWaitsAndTakesTheConnectionLater) {
    LocalListener listener;
    ASSERT_TRUE(listener.open(dir + "/full", 0660, kProcessGroup).ok());
    LocalStream client = connectLocal(dir + "/full").valueOr(LocalStream());
    ASSERT_TRUE(client.valid());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Gives the descriptors back a moment after they were taken, so that accept meets the limit
    // first (a delay for the fault to show, not a condition of passing). The thread is made
    // before the limit and has begun to run before it: a checking run time needs descriptors to
    // start one and to check the call into its body.
    std::promise<void> running;
    std::promise<void> lowered;
    std::thread freeing([&saved, &running, taken = lowered.get_future()] {
        running.set_value();
        taken.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::setrlimit(RLIMIT_NOFILE, &saved);
    });
    running.get_future().wait();
    rlimit full = saved;
    full.rlim_cur = static_cast<rlim_t>(lowestFree);  // no new descriptor can be had
    const bool limited = ::setrlimit(RLIMIT_NOFILE, &full) == 0;
    lowered.set_value();
    EXPECT_TRUE(limited);
    LocalStream server = listener.accept();
    freeing.join();
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(client.writeAll("y", 1).ok());
    char byte = 0;
    ASSERT_TRUE(server.readAll(&byte, 1).ok());
    EXPECT_EQ(byte, 'y');
}

TEST_F(DeviceSocketTest, UserOutsideTheGroupCannotConnect) {
    const auto nobody = platform::findUser("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    LocalListener listener;
    ASSERT_TRUE(listener.open(dir + "/guarded", 0660, 0).ok());
    ::chmod(dir.c_str(), 0755);
    const uid_t uid = nobody->uid;
    const gid_t gid = nobody->gid;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        const Result<LocalStream> s = connectLocal(dir + "/guarded");
        ::_exit(s ? 0 : (s.status().errorNumber() == EACCES ? 1 : 2));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(PeerMayUseTest, RootOwnerPrimaryAndSupplementaryGroups) {
    const gid_t kit = 4242;
    using Groups = std::vector<gid_t>;
    EXPECT_TRUE(peerMayUse({1, 0, 99, Groups{}}, kit));
    EXPECT_TRUE(peerMayUse({1, ::geteuid(), 99, Groups{}}, kit));
    EXPECT_TRUE(peerMayUse({1, 54321, kit, Groups{}}, kit));
    // The peer's own supplementary groups, whatever the group database says of its user.
    EXPECT_TRUE(peerMayUse({1, 54321, 99, Groups{7, kit}}, kit));
    EXPECT_FALSE(peerMayUse({1, 54321, 99, Groups{7, 8}}, kit));
    const auto nobody = platform::findUser("nobody");
    if (!nobody || nobody->uid == ::geteuid()) GTEST_SKIP() << "no user nobody";
    int count = 16;
    gid_t groups[16];
    ASSERT_GE(::getgrouplist(nobody->name.c_str(), nobody->gid, groups, &count), 0);
    const gid_t listed = groups[count - 1];
    // Known groups decide: a peer that gave up a group its user is listed in has not got it.
    EXPECT_FALSE(peerMayUse({1, nobody->uid, 4243, Groups{}}, listed));
    // Only when the peer's groups are unknown does the group database stand in.
    EXPECT_FALSE(peerMayUse({1, nobody->uid, nobody->gid, std::nullopt}, kit));
    EXPECT_TRUE(peerMayUse({1, nobody->uid, 4243, std::nullopt}, listed));
}

// The groups come from the peer process itself, as it held them when it connected.
TEST_F(DeviceSocketTest, PeerCredentialsCarryThePeersOwnSupplementaryGroups) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set a child's groups";
    const std::string path = dir + "/groups";
    LocalListener listener;
    ASSERT_TRUE(listener.open(path, 0660, kProcessGroup).ok());
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t held[] = {4242, 4243};
        const bool set = ::setgroups(2, held) == 0;
        Result<LocalStream> s = connectLocal(path);  // also when not set, so that accept returns
        if (!set) ::_exit(3);
        if (!s) ::_exit(4);
        char byte = 0;
        ignoreStatus(s->readAll(&byte, 1));  // until the parent has looked; it ends the stream
        ::_exit(0);
    }
    LocalStream server = listener.accept();
    ASSERT_TRUE(server.valid());
    const Result<PeerCredentials> peer = server.peerCredentials();
    server.close();
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot set groups here";
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    ASSERT_TRUE(peer->groups.has_value());
    EXPECT_EQ(*peer->groups, (std::vector<gid_t>{4242, 4243}));
}

TEST_F(DeviceSocketTest, MakeSocketDirectoryCreatesParentsWithModeAndGroup) {
    const std::string path = dir + "/a/b/usb";
    const Status made = makeSocketDirectory(path, 0750, 777);
    ASSERT_TRUE(made.ok()) << made;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_gid, 777u);
    EXPECT_TRUE(makeSocketDirectory(path, 0750, 777).ok());
    std::ofstream(dir + "/file") << "x";
    EXPECT_EQ(makeSocketDirectory(dir + "/file/usb", 0750, 777).message(), dir + "/file is not a directory");
}

}  // namespace
}  // namespace platform
