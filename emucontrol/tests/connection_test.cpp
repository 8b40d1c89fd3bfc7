#include "emucontrol/protocol/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace emucontrol;

namespace net = platform::net;

namespace {

// A listening socket on an ephemeral loopback port and the peer it accepts.
struct Loopback {
    net::Socket listener = net::listenTcp(0, net::BindAddress::Loopback, 1).valueOr(net::Socket());
    net::Socket peer;
    uint16_t Port() const { return net::localPort(listener); }
    void Accept() { peer = net::acceptTcp(listener, -1).valueOr(net::Socket()); }
    size_t ReadAvailable(std::vector<uint8_t>& into, size_t want) {
        into.resize(want);
        size_t got = 0;
        platform::ignoreStatus(net::recvAll(peer, into.data(), want, -1, &got));  // the count is what is compared
        return got;
    }
};

TEST(NetConnection, ClosedStateRefusesAndLeavesTheBuffer) {
    NetConnection c;
    char buffer[4] = {'a', 'b', 'c', 'd'};
    int received = 99;
    EXPECT_EQ(c.Read(buffer, 4, true, &received), -1);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    EXPECT_EQ(received, 99);
    EXPECT_EQ(c.Write(buffer, 4), -1);
    EXPECT_EQ(c.Flush(), -1);
    EXPECT_EQ(c.Close(), -1);
    EXPECT_EQ(c.socket.fd(), -1);
}

TEST(NetConnection, FailedConnectsKeepNothing) {
    NetConnection c;
    EXPECT_EQ(c.Connect("255.255.255.255", 7000, 4096), -1);
    EXPECT_EQ(c.Connect("no-such-host.invalid", 7000, 4096), -1);
    uint16_t port;
    {
        Loopback closed;
        port = closed.Port();
    }
    EXPECT_EQ(c.Connect("127.0.0.1", port, 4096), -1);  // nobody listens there now
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.buffer, nullptr);
    EXPECT_EQ(c.state, NetConnectionClosed::Instance());
}

TEST(NetConnection, BufferedWritesGoInBufferSizedPieces) {
    Loopback server;
    NetConnection c;
    ASSERT_EQ(c.Connect("127.0.0.1", server.Port(), 4096), 0);
    server.Accept();
    EXPECT_EQ(c.state, NetConnectionOpenedBuffered::Instance());
    EXPECT_EQ(c.Connect("127.0.0.1", server.Port(), 4096), -1);  // already open

    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(c.Write(data.data(), 5000), 0);
    EXPECT_EQ(c.collected, 904);  // the first 4096 went when the buffer was full
    std::vector<uint8_t> got;
    ASSERT_EQ(server.ReadAvailable(got, 4096), 4096u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    EXPECT_EQ(net::waitReadable(server.peer, 0), platform::StatusCode::TimedOut);  // the rest waits for Flush
    EXPECT_EQ(c.Flush(), 904);
    ASSERT_EQ(server.ReadAvailable(got, 904), 904u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 904, data.begin() + 4096));

    // Closing with bytes collected sends none of them.
    ASSERT_EQ(c.Write(data.data(), 10), 0);
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(c.state, NetConnectionClosed::Instance());
    EXPECT_EQ(c.socket.fd(), -1);
    uint8_t byte;
    EXPECT_EQ(net::recvSome(server.peer, &byte, 1, -1).code(), platform::StatusCode::Closed);
}

TEST(NetConnection, PeerClosingInAnExactReadSetsTheFailedBit) {
    Loopback server;
    NetConnection c;
    ASSERT_EQ(c.Connect("localhost", server.Port(), 0), 0);
    server.Accept();
    EXPECT_EQ(c.state, NetConnectionOpened::Instance());
    const uint8_t two[2] = {1, 2};
    ASSERT_TRUE(net::sendAll(server.peer, two, 2, -1).ok());
    server.peer.reset();
    uint8_t buffer[4] = {9, 9, 9, 9};
    int received = -5;
    EXPECT_EQ(c.Read(buffer, 4, true, &received), 0);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(buffer[2], 9);  // what did not arrive stays as it was
    EXPECT_EQ(c.status->IsFailed(), 1);
    EXPECT_EQ(c.status->IsBad(), 0);
    EXPECT_EQ(c.Read(buffer, 4, false, &received), 1);  // not exact: the peer has closed
    c.Close();
}

TEST(NetConnection, ReadsTakeTheBytesInTheOrderTheyCameHoweverTheyArrive) {
    Loopback server;
    NetConnection c;
    ASSERT_EQ(c.Connect("127.0.0.1", server.Port(), 4096), 0);
    server.Accept();
    // A response in one piece, read value by value.
    const uint8_t response[] = {4, 0, 0, 0xA3, 0xB5, 4, 0, 0, 0xE5, 0xF7, 2, 0x12, 0x34, 0};
    ASSERT_TRUE(net::sendAll(server.peer, response, sizeof response, -1).ok());
    std::vector<uint8_t> read;
    const int sizes[] = {1, 4, 1, 4, 1, 2, 1};
    for (const int size : sizes) {
        uint8_t part[4] = {};
        int received = -1;
        ASSERT_EQ(c.Read(part, size, true, &received), 0);
        ASSERT_EQ(received, size);
        read.insert(read.end(), part, part + size);
    }
    EXPECT_EQ(read, std::vector<uint8_t>(response, response + sizeof response));

    // A value split over two sends, the second after the read has begun.
    const uint8_t first[] = {4, 0x01};
    const uint8_t second[] = {0x02, 0x03, 0x04, 7};
    ASSERT_TRUE(net::sendAll(server.peer, first, sizeof first, -1).ok());
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(net::sendAll(server.peer, second, sizeof second, -1).ok());
    });
    uint8_t value[5] = {};
    int received = -1;
    EXPECT_EQ(c.Read(value, 5, true, &received), 0);
    later.join();
    EXPECT_EQ(received, 5);
    EXPECT_EQ(std::vector<uint8_t>(value, value + 5), (std::vector<uint8_t>{4, 1, 2, 3, 4}));
    // A read that is not exact gives what was received and not yet read before it receives again.
    uint8_t rest[8] = {};
    EXPECT_EQ(c.Read(rest, 8, false, &received), 0);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(rest[0], 7);
    EXPECT_EQ(c.status->IsFailed(), 0);
    c.Close();
}

}  // namespace
