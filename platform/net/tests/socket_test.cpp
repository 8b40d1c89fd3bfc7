/*
 * Tests the TCP functions of platform/net/socket.h over loopback: bulk transfer, connect failures,
 * the two-step connect, end of stream, time-outs, sends to a stalled or vanished peer, draining
 * before close, socket options, MSG_MORE batching, SO_RCVTIMEO-bound receives, multi-descriptor
 * waits and listen failures. Most tests start from connectedPair(), which listens on an ephemeral
 * loopback port, connects and accepts. The listener closes when connectedPair() returns, but the
 * accepted connection stays open. Options and queue sizes are read back from the system with
 * getsockopt and ioctl rather than through the functions under test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <cerrno>
#include <chrono>
#include <string>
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

// Uses EXPECT because the function returns a value. A side that failed stays an invalid Socket, so
// the caller's later checks fail instead of crashing.
Pair connectedPair() {
    Result<Socket> listener = listenTcp(0, BindAddress::Loopback, 1);
    EXPECT_TRUE(listener.ok());
    Pair pair;
    Result<Socket> client = connectTcp("127.0.0.1", localPort(*listener), 5000);
    EXPECT_TRUE(client.ok()) << client.status();
    Result<Socket> server = acceptTcp(*listener, 5000);
    EXPECT_TRUE(server.ok()) << server.status();
    if (client) pair.client = std::move(*client);
    if (server) pair.server = std::move(*server);
    return pair;
}

// Starts at -1 so that an option that was never written back cannot pass for 0 (off).
int intOption(const Socket& s, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(s.fd(), level, name, &value, &len);
    return value;
}

TEST(SocketTest, LargeTransferArrivesIntactBothWays) {
    Pair pair = connectedPair();
    std::vector<uint8_t> data(3 * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        // The i >> 12 term shifts the byte pattern every 4096 bytes. For example, i = 0 gives 0
        // but i = 4096 gives 28672 + 1 → 1, so a block delivered at the wrong offset compares
        // unequal.
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    }
    std::vector<uint8_t> got(data.size());
    // The reader runs concurrently so that sendAll can finish; with nobody reading, the send would
    // stall on full buffers until its time-out.
    std::thread reader([&] {
        size_t received = 0;
        EXPECT_EQ(recvAll(pair.server, got.data(), got.size(), 20000, &received), StatusCode::Ok);
        EXPECT_EQ(received, got.size());
    });
    size_t sent = 0;
    EXPECT_EQ(sendAll(pair.client, data.data(), data.size(), 20000, &sent), StatusCode::Ok);
    EXPECT_EQ(sent, data.size());
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(SocketTest, ConnectFailuresAreReported) {
    uint16_t unusedPort;
    {
        // Takes an ephemeral port and lets the listener close at the end of the block, so nothing
        // is listening there when the connect is tried.
        Result<Socket> listener = listenTcp(0);
        ASSERT_TRUE(listener);
        unusedPort = localPort(*listener);
    }
    struct Case {
        const char* host;
        StatusCode expected;
        int error;
    };
    for (const Case& c : {Case{"127.0.0.1", StatusCode::Failed, ECONNREFUSED},
                          Case{"no.such.host.invalid", StatusCode::HostUnknown, EHOSTUNREACH}}) {
        const Result<Socket> s = connectTcp(c.host, unusedPort, 5000);
        EXPECT_FALSE(s.ok()) << c.host;
        EXPECT_EQ(s.code(), c.expected) << c.host;
        EXPECT_EQ(s.status().errorNumber(), c.error) << c.host;
    }
}

TEST(SocketTest, PendingConnectCompletesThroughWaitConnected) {
    Result<Socket> listener = listenTcp(0);
    ASSERT_TRUE(listener);
    const Result<uint32_t> address = resolveIpv4("localhost");
    ASSERT_TRUE(address);
    // resolveIpv4 returns network order, so ntohl brings the result to host order before comparing
    // with INADDR_LOOPBACK.
    EXPECT_EQ(ntohl(*address), INADDR_LOOPBACK);
    Result<StartedConnect> started = startConnect(*address, localPort(*listener));
    ASSERT_TRUE(started) << started.status();
    EXPECT_EQ(waitConnected(started->socket, 5000), StatusCode::Ok);
    // startConnect leaves the socket non-blocking; once waitConnected reports Ok it can be
    // switched back.
    EXPECT_TRUE(setBlocking(started->socket, true).ok());
}

TEST(SocketTest, PeerEndingTheStreamIsClosedAndPartialCountsAreKept) {
    Pair pair = connectedPair();
    ASSERT_EQ(sendAll(pair.server, "abc", 3), StatusCode::Ok);
    // Closes the server after "abc" is queued. recvAll, asking for 8 bytes, gets 3 and then the
    // end of stream, so it reports Closed with received = 3.
    pair.server.reset();
    char buffer[8];
    size_t received = 0;
    EXPECT_EQ(recvAll(pair.client, buffer, sizeof buffer, 5000, &received), StatusCode::Closed);
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(recvSome(pair.client, buffer, sizeof buffer, 5000).code(), StatusCode::Closed);
}

TEST(SocketTest, WaitsEndWithTimedOutWhenNothingComes) {
    Pair pair = connectedPair();
    char byte;
    EXPECT_EQ(recvSome(pair.client, &byte, 1, 20).code(), StatusCode::TimedOut);
    // A time-out of 0 polls once without waiting. The same holds for acceptTcp below, which has no
    // client waiting.
    EXPECT_EQ(waitReadable(pair.client, 0), StatusCode::TimedOut);
    Result<Socket> listener = listenTcp(0);
    ASSERT_TRUE(listener);
    const Result<Socket> accepted = acceptTcp(*listener, 0);
    EXPECT_FALSE(accepted.ok());
    EXPECT_EQ(accepted.code(), StatusCode::TimedOut);
}

TEST(SocketTest, SendToAPeerThatStopsReadingTimesOut) {
    Pair pair = connectedPair();
    // A 4096-byte receive buffer on the peer makes 64 MiB far more than loopback can hold, so
    // sendAll must stop at 100 ms with only part sent.
    ASSERT_TRUE(setReceiveBuffer(pair.server, 4096).ok());
    std::vector<char> big(64 * 1024 * 1024);
    size_t sent = 0;
    EXPECT_EQ(sendAll(pair.client, big.data(), big.size(), 100, &sent), StatusCode::TimedOut);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, big.size());
    // With no time at all a full buffer is WouldBlock.
    Result<size_t> some = sendSome(pair.client, big.data(), big.size());
    // sendSome never waits, so repeated calls (at most 1000) fill the send buffer until one
    // reports WouldBlock.
    for (int i = 0; i < 1000 && some.ok(); ++i) some = sendSome(pair.client, big.data(), big.size());
    EXPECT_EQ(some.code(), StatusCode::WouldBlock);
}

TEST(SocketTest, SendToAPeerThatHasGoneFailsWithoutSignal) {
    Pair pair = connectedPair();
    // Unread input makes the close send a reset.
    ASSERT_EQ(sendAll(pair.client, "x", 1), StatusCode::Ok);
    // Waits until the byte has arrived, so that the server's close finds unread input and resets
    // the connection.
    ASSERT_EQ(waitReadable(pair.server, 5000), StatusCode::Ok);
    pair.server.reset();
    Status status;
    std::vector<char> chunk(65536);
    // The first sends may still be accepted into the local buffer; up to 100 sends of 64 KiB give
    // the reset time to arrive and surface as EPIPE or ECONNRESET.
    for (int i = 0; i < 100 && status.ok(); ++i) {
        status = sendAll(pair.client, chunk.data(), chunk.size(), 5000);
    }
    EXPECT_EQ(status, StatusCode::Failed);
    EXPECT_TRUE(status.errorNumber() == EPIPE || status.errorNumber() == ECONNRESET) << status;
}

TEST(SocketTest, DrainBeforeCloseKeepsTheLastBytesSent) {
    Pair pair = connectedPair();
    ASSERT_EQ(sendAll(pair.client, "unread input", 12), StatusCode::Ok);
    ASSERT_EQ(waitReadable(pair.server, 5000), StatusCode::Ok);
    ASSERT_EQ(sendAll(pair.server, "last words", 10), StatusCode::Ok);
    // Draining "unread input" first lets the close end the stream in order, so the client still
    // gets "last words" and then Closed.
    EXPECT_TRUE(drainAndClose(pair.server).ok());
    EXPECT_FALSE(pair.server.valid());
    char buffer[16] = {};
    size_t received = 0;
    EXPECT_EQ(recvAll(pair.client, buffer, 10, 5000, &received), StatusCode::Ok);
    EXPECT_EQ(std::string(buffer, received), "last words");
    EXPECT_EQ(recvSome(pair.client, buffer, sizeof buffer, 5000).code(), StatusCode::Closed);
}

// A peer that keeps sending must not hold a draining caller: the drain stops at its limit.
TEST(SocketTest, DrainStopsAtItsLimit) {
    Pair pair = connectedPair();
    std::vector<char> sent(64 * 1024, 'd');
    ASSERT_EQ(sendAll(pair.client, sent.data(), sent.size(), 5000), StatusCode::Ok);
    int waiting = 0;
    // Polls FIONREAD until all 64 KiB are queued at the server, sleeping 1 ms between checks, so
    // that the drain counts below are exact.
    for (int i = 0; i < 5000 && waiting < static_cast<int>(sent.size()); ++i) {
        ASSERT_EQ(waitReadable(pair.server, 5000), StatusCode::Ok);
        ASSERT_EQ(ioctl(pair.server.fd(), FIONREAD, &waiting), 0);
        if (waiting < static_cast<int>(sent.size())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(waiting, static_cast<int>(sent.size()));
    // A limit of 5000 stops the first drain at 5000 bytes. The default limit then takes the
    // remaining 65536 − 5000 = 60536, and a third drain finds nothing.
    EXPECT_EQ(drainInput(pair.server, 5000), 5000u);
    EXPECT_EQ(drainInput(pair.server), sent.size() - 5000);
    EXPECT_EQ(drainInput(pair.server), 0u);
}

TEST(SocketTest, OptionsAreSetOnTheSocket) {
    Pair pair = connectedPair();
    ASSERT_TRUE(setNodelay(pair.client).ok());
    EXPECT_NE(intOption(pair.client, IPPROTO_TCP, TCP_NODELAY), 0);
    ASSERT_TRUE(setKeepalive(pair.client, 42, 7, 3).ok());
    EXPECT_NE(intOption(pair.client, SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(intOption(pair.client, IPPROTO_TCP, TCP_KEEPIDLE), 42);
    EXPECT_EQ(intOption(pair.client, IPPROTO_TCP, TCP_KEEPINTVL), 7);
    EXPECT_EQ(intOption(pair.client, IPPROTO_TCP, TCP_KEEPCNT), 3);
    ASSERT_TRUE(setLinger(pair.client, true, 10).ok());
    linger l{};
    socklen_t len = sizeof l;
    getsockopt(pair.client.fd(), SOL_SOCKET, SO_LINGER, &l, &len);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 10);
    // An option on something that is no socket fails with the system's cause.
    const Socket none;
    const Status refused = setNodelay(none);
    EXPECT_EQ(refused, StatusCode::Failed);
    EXPECT_EQ(refused.errorNumber(), EBADF);
}

// Bytes not yet sent on the wire (still in the socket's queue).
int unsentBytes(const Socket& s) {
    int unsent = -1;
    // SIOCOUTQNSD is a Linux ioctl that counts queued bytes not yet sent on the wire.
    ioctl(s.fd(), SIOCOUTQNSD, &unsent);
    return unsent;
}

// A send that more of the stream follows is held back until one that none follows; the peer then
// gets the bytes as they were sent.
TEST(SocketTest, SendsThatMoreFollowsLeaveWithTheLast) {
    Pair pair = connectedPair();
    // With Nagle off, each send would leave at once, so the 6 bytes still held afterwards are due
    // to MSG_MORE alone.
    ASSERT_TRUE(setNodelay(pair.client).ok());
    ASSERT_EQ(sendSome(pair.client, "abcd", 4, Follow::More).valueOr(0), 4u);
    ASSERT_EQ(sendSome(pair.client, "ef", 2, Follow::More).valueOr(0), 2u);
    EXPECT_EQ(unsentBytes(pair.client), 6);
    ASSERT_EQ(sendSome(pair.client, "gh", 2, Follow::Last).valueOr(0), 2u);
    EXPECT_EQ(unsentBytes(pair.client), 0);
    char got[8];
    ASSERT_EQ(recvAll(pair.server, got, sizeof got, 5000), StatusCode::Ok);
    EXPECT_EQ(std::string(got, sizeof got), "abcdefgh");
}

// A blocking receive returns what has come, ends with TimedOut once the socket's bound passes with
// nothing, and with Closed at the peer's end of the stream.
TEST(SocketTest, BlockingReceiveIsBoundedByTheSocketsReceiveTimeOut) {
    Pair pair = connectedPair();
    ASSERT_TRUE(setReceiveTimeout(pair.client, 50).ok());
    timeval bound{};
    socklen_t len = sizeof bound;
    getsockopt(pair.client.fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, &len);
    // The system keeps the bound in its clock's ticks.
    EXPECT_GE(bound.tv_sec * 1000 + bound.tv_usec / 1000, 50);
    // The bound is rounded to clock ticks, so 50 ms may come back somewhat larger; the upper limit
    // of 100 only checks that it is not grossly off.
    EXPECT_LT(bound.tv_sec * 1000 + bound.tv_usec / 1000, 100);
    char got[16];
    EXPECT_EQ(recvBlocking(pair.client, got, sizeof got).code(), StatusCode::TimedOut);
    ASSERT_EQ(sendAll(pair.server, "answer", 6), StatusCode::Ok);
    const Result<size_t> some = recvBlocking(pair.client, got, sizeof got);
    ASSERT_TRUE(some.ok()) << some.status();
    EXPECT_GE(*some, 1u);
    size_t rest = 0;
    // recvBlocking may return fewer than the 6 bytes sent; recvAll writes the rest after them.
    ASSERT_EQ(recvAll(pair.client, got + *some, 6 - *some, 5000, &rest), StatusCode::Ok);
    EXPECT_EQ(std::string(got, 6), "answer");
    pair.server.reset();
    EXPECT_EQ(recvBlocking(pair.client, got, sizeof got).code(), StatusCode::Closed);
    // -1 clears the bound, and the system then reports a zero timeval.
    ASSERT_TRUE(setReceiveTimeout(pair.client, -1).ok());
    getsockopt(pair.client.fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, &len);
    EXPECT_EQ(bound.tv_sec + bound.tv_usec, 0);
}

TEST(SocketTest, WaitReadableAnyMarksOnlyReadySockets) {
    Pair a = connectedPair();
    Pair b = connectedPair();
    ASSERT_EQ(sendAll(b.server, "!", 1), StatusCode::Ok);
    // The -1 entry is skipped and reported as false; only b.client has data pending.
    Result<std::vector<bool>> ready = waitReadableAny({a.client.fd(), -1, b.client.fd()}, 5000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, (std::vector<bool>{false, false, true}));
    // A hang-up counts as readable.
    a.server.reset();
    ready = waitReadableAny({a.client.fd()}, 5000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, std::vector<bool>{true});
    char c;
    ASSERT_TRUE(recvSome(b.client, &c, 1, 0).ok());
    // Reading the one byte left b.client with nothing pending, so a wait of 0 times out.
    EXPECT_EQ(waitReadableAny({b.client.fd()}, 0).code(), StatusCode::TimedOut);
}

TEST(SocketTest, ListenReportsTheStepThatFailed) {
    Result<Socket> first = listenTcp(0, BindAddress::Loopback, 1);
    ASSERT_TRUE(first);
    // A second socket on a port in use (SO_REUSEADDR does not allow two listeners).
    const Result<Socket> second = listenTcp(localPort(*first), BindAddress::Loopback, 1);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(listenStepOf(second.status()), ListenStep::Bind);
    // The second bind fails because a listener already holds the port, and listenStepOf reads the
    // failed step back from the status message.
    EXPECT_EQ(second.status().errorNumber(), EADDRINUSE);
    // A default-constructed Status names no step.
    EXPECT_EQ(listenStepOf(Status()), ListenStep::None);
}

}  // namespace
}  // namespace platform::net
