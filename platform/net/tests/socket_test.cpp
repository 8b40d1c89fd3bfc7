#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace platform::net {
namespace {

// A connected pair over loopback: client side and the accepted server side.
struct Pair {
    Socket client;
    Socket server;
};

Pair connected_pair() {
    Socket listener = listen_tcp(0, BindAddress::Loopback, 1);
    EXPECT_TRUE(listener.valid());
    Status status = Status::Failed;
    Pair pair;
    pair.client = connect_tcp("127.0.0.1", local_port(listener), 5000, &status);
    EXPECT_EQ(status, Status::Ok);
    pair.server = accept_tcp(listener, 5000, &status);
    EXPECT_EQ(status, Status::Ok);
    return pair;
}

int int_option(const Socket& s, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(s.fd(), level, name, &value, &len);
    return value;
}

TEST(SocketTest, LargeTransferArrivesIntactBothWays) {
    Pair pair = connected_pair();
    std::vector<uint8_t> data(3 * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    }
    std::vector<uint8_t> got(data.size());
    std::thread reader([&] {
        size_t received = 0;
        EXPECT_EQ(recv_all(pair.server, got.data(), got.size(), 20000, &received), Status::Ok);
        EXPECT_EQ(received, got.size());
    });
    size_t sent = 0;
    EXPECT_EQ(send_all(pair.client, data.data(), data.size(), 20000, &sent), Status::Ok);
    EXPECT_EQ(sent, data.size());
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(SocketTest, ConnectFailuresAreReported) {
    uint16_t unused_port;
    {
        Socket listener = listen_tcp(0);
        unused_port = local_port(listener);
    }
    struct Case {
        const char* host;
        Status expected;
    };
    for (const Case& c : {Case{"127.0.0.1", Status::Failed}, Case{"no.such.host.invalid", Status::HostUnknown}}) {
        Status status = Status::Ok;
        errno = 0;
        Socket s = connect_tcp(c.host, unused_port, 5000, &status);
        EXPECT_FALSE(s.valid()) << c.host;
        EXPECT_EQ(status, c.expected) << c.host;
        if (c.expected == Status::Failed) {
            EXPECT_EQ(errno, ECONNREFUSED);
        }
    }
}

TEST(SocketTest, PendingConnectCompletesThroughWaitConnected) {
    Socket listener = listen_tcp(0);
    uint32_t address = 0;
    ASSERT_EQ(resolve_ipv4("localhost", &address), Status::Ok);
    EXPECT_EQ(ntohl(address), INADDR_LOOPBACK);
    Status status = Status::Failed;
    Socket s = start_connect(address, local_port(listener), &status);
    ASSERT_TRUE(status == Status::Ok || status == Status::WouldBlock);
    EXPECT_EQ(wait_connected(s, 5000), Status::Ok);
    EXPECT_TRUE(set_blocking(s, true));
}

TEST(SocketTest, PeerEndingTheStreamIsClosedAndPartialCountsAreKept) {
    Pair pair = connected_pair();
    ASSERT_EQ(send_all(pair.server, "abc", 3), Status::Ok);
    pair.server.reset();
    char buffer[8];
    size_t received = 0;
    EXPECT_EQ(recv_all(pair.client, buffer, sizeof buffer, 5000, &received), Status::Closed);
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(recv_some(pair.client, buffer, sizeof buffer, &received, 5000), Status::Closed);
    EXPECT_EQ(received, 0u);
}

TEST(SocketTest, WaitsEndWithTimedOutWhenNothingComes) {
    Pair pair = connected_pair();
    char byte;
    size_t received = 99;
    EXPECT_EQ(recv_some(pair.client, &byte, 1, &received, 20), Status::TimedOut);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(wait_readable(pair.client, 0), Status::TimedOut);
    Socket listener = listen_tcp(0);
    Status status = Status::Ok;
    EXPECT_FALSE(accept_tcp(listener, 0, &status).valid());
    EXPECT_EQ(status, Status::TimedOut);
}

TEST(SocketTest, SendToAPeerThatStopsReadingTimesOut) {
    Pair pair = connected_pair();
    ASSERT_TRUE(set_receive_buffer(pair.server, 4096));
    std::vector<char> big(64 * 1024 * 1024);
    size_t sent = 0;
    EXPECT_EQ(send_all(pair.client, big.data(), big.size(), 100, &sent), Status::TimedOut);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, big.size());
}

TEST(SocketTest, SendToAPeerThatHasGoneFailsWithoutSignal) {
    Pair pair = connected_pair();
    // Unread input makes the close send a reset.
    ASSERT_EQ(send_all(pair.client, "x", 1), Status::Ok);
    ASSERT_EQ(wait_readable(pair.server, 5000), Status::Ok);
    pair.server.reset();
    Status status = Status::Ok;
    std::vector<char> chunk(65536);
    for (int i = 0; i < 100 && status == Status::Ok; ++i) {
        status = send_all(pair.client, chunk.data(), chunk.size(), 5000);
    }
    EXPECT_EQ(status, Status::Failed);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
}

TEST(SocketTest, DrainBeforeCloseKeepsTheLastBytesSent) {
    Pair pair = connected_pair();
    ASSERT_EQ(send_all(pair.client, "unread input", 12), Status::Ok);
    ASSERT_EQ(wait_readable(pair.server, 5000), Status::Ok);
    ASSERT_EQ(send_all(pair.server, "last words", 10), Status::Ok);
    EXPECT_TRUE(drain_and_close(pair.server));
    EXPECT_FALSE(pair.server.valid());
    char buffer[16] = {};
    size_t received = 0;
    EXPECT_EQ(recv_all(pair.client, buffer, 10, 5000, &received), Status::Ok);
    EXPECT_EQ(std::string(buffer, received), "last words");
    EXPECT_EQ(recv_some(pair.client, buffer, sizeof buffer, &received, 5000), Status::Closed);
}

// A peer that keeps sending must not hold a draining caller: the drain stops at its limit.
TEST(SocketTest, DrainStopsAtItsLimit) {
    Pair pair = connected_pair();
    std::vector<char> sent(64 * 1024, 'd');
    ASSERT_EQ(send_all(pair.client, sent.data(), sent.size(), 5000), Status::Ok);
    int waiting = 0;
    for (int i = 0; i < 5000 && waiting < static_cast<int>(sent.size()); ++i) {
        ASSERT_EQ(wait_readable(pair.server, 5000), Status::Ok);
        ASSERT_EQ(ioctl(pair.server.fd(), FIONREAD, &waiting), 0);
        if (waiting < static_cast<int>(sent.size())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(waiting, static_cast<int>(sent.size()));
    EXPECT_EQ(drain_input(pair.server, 5000), 5000u);
    EXPECT_EQ(drain_input(pair.server), sent.size() - 5000);
    EXPECT_EQ(drain_input(pair.server), 0u);
}

TEST(SocketTest, OptionsAreSetOnTheSocket) {
    Pair pair = connected_pair();
    ASSERT_TRUE(set_nodelay(pair.client));
    EXPECT_NE(int_option(pair.client, IPPROTO_TCP, TCP_NODELAY), 0);
    ASSERT_TRUE(set_keepalive(pair.client, 42, 7, 3));
    EXPECT_NE(int_option(pair.client, SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(int_option(pair.client, IPPROTO_TCP, TCP_KEEPIDLE), 42);
    EXPECT_EQ(int_option(pair.client, IPPROTO_TCP, TCP_KEEPINTVL), 7);
    EXPECT_EQ(int_option(pair.client, IPPROTO_TCP, TCP_KEEPCNT), 3);
    ASSERT_TRUE(set_linger(pair.client, true, 10));
    linger l{};
    socklen_t len = sizeof l;
    getsockopt(pair.client.fd(), SOL_SOCKET, SO_LINGER, &l, &len);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 10);
}

TEST(SocketTest, WaitReadableAnyMarksOnlyReadySockets) {
    Pair a = connected_pair();
    Pair b = connected_pair();
    ASSERT_EQ(send_all(b.server, "!", 1), Status::Ok);
    std::vector<bool> ready;
    EXPECT_EQ(wait_readable_any({a.client.fd(), -1, b.client.fd()}, 5000, &ready), Status::Ok);
    EXPECT_EQ(ready, (std::vector<bool>{false, false, true}));
    // A hang-up counts as readable.
    a.server.reset();
    EXPECT_EQ(wait_readable_any({a.client.fd()}, 5000, &ready), Status::Ok);
    EXPECT_EQ(ready, std::vector<bool>{true});
    char c;
    size_t got;
    ASSERT_EQ(recv_some(b.client, &c, 1, &got, 0), Status::Ok);
    EXPECT_EQ(wait_readable_any({b.client.fd()}, 0, &ready), Status::TimedOut);
}

TEST(SocketTest, ListenReportsTheStepThatFailed) {
    Socket first = listen_tcp(0, BindAddress::Loopback, 1);
    // A second socket on a port in use (SO_REUSEADDR does not allow two listeners).
    ListenStep step = ListenStep::None;
    Socket second = listen_tcp(local_port(first), BindAddress::Loopback, 1, &step);
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(step, ListenStep::Bind);
    EXPECT_EQ(errno, EADDRINUSE);
}

}  // namespace
}  // namespace platform::net
