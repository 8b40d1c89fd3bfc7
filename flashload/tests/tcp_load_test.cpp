/*
 * Tests the load over TCP and the TCP session layer beneath it. load_over_tcp runs flashpush::run
 * against a fake target thread that accepts on a loopback listener and answers each block as
 * scripted, and it returns the exit code, the output and what the target received. NotingChannel,
 * a LoadChannel passed straight to run_load, records each header field with its "more follows"
 * flag; the same fields sent through s_send_more and s_send must then stay in the socket until the
 * last one. Session tests cover failed opens, receive timeouts, the idle hook, a peer closing, and
 * a timed send that stalls.
 */
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstring>
#include <thread>

#include "flashload/cm_idle.h"
#include "flashload/cm_s.h"
#include "flashload/cm_sbuf.h"
#include "flashload/cm_stcp.h"
#include "flashload/flashpush.h"
#include "flashload/load_loop.h"
#include "platform/net/socket.h"
#include "test_support.h"
#include "tools/fake-flash-target/fake_flash_target.h"

using namespace flashpush;

namespace {

using namespace flashload_test;
namespace net = platform::net;

struct LoadRun {
    int exit_code;
    std::string out;
    std::string err;
    fake_flash::Session session;
};

// Runs Flashpush against a fake target on a loopback port.
LoadRun load_over_tcp(const std::vector<Record>& records, const std::vector<std::string>& options,
                      const std::vector<fake_flash::BlockScript>& script) {
    TempFile file(file_bytes(records));
    // The listener exists before run starts, so the loader's connect reaches it.
    net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
    LoadRun run{};
    std::thread target([&] {
        // The target waits up to 20 s to accept; if the accept fails, an invalid socket is used
        // instead.
        net::Socket connection = net::acceptTcp(listener, 20000).valueOr(platform::net::Socket());
        fake_flash::Stream stream = fake_flash::socket_stream(connection);
        // session is written by the target thread and read only after the join.
        run.session = fake_flash::serve_load(stream, script);
    });
    Captured captured;
    std::vector<std::string> argv = {"Flashpush"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The file path is appended last because the loader takes the last argument as the load file.
    argv.insert(argv.end(), {"-hostname", "127.0.0.1", file.path()});
    run.exit_code = flashpush::run(argv, net::localPort(listener), captured.streams());
    target.join();
    run.out = captured.out();
    run.err = captured.err();
    return run;
}

// A channel that notes each header field it is given and whether another follows it, and answers
// every header and every block's data with ACK.
class NotingChannel : public LoadChannel {
public:
    std::vector<std::pair<uint32_t, bool>> fields;
    bool write32(uint32_t value, bool followed) override { return note(value, followed); }
    bool write16(uint16_t value, bool followed) override { return note(value, followed); }
    // Every response is 0x06, the ASCII ACK byte.
    bool read_response(uint32_t, uint8_t* byte) override {
        *byte = 0x06;
        return true;
    }
    DataResult send_data(const uint8_t*, size_t) override { return DataResult::Sent; }
    uint32_t data_response_timeout_ms() const override { return 10000; }
    void close() override {}

private:
    bool note(uint32_t value, bool followed) {
        fields.emplace_back(value, followed);
        return true;
    }
};

// Bytes the socket holds back, not yet on the wire.
int unsent_bytes(int fd) {
    // -1 is returned if the ioctl fails.
    int unsent = -1;
    // SIOCOUTQNSD is a Linux query for the bytes queued on the socket that have not been sent yet.
    ioctl(fd, SIOCOUTQNSD, &unsent);
    return unsent;
}

std::vector<Record> sample_records() {
    return {data_record(0x80000000, pseudo_random(3000, 1)), header_only_record(0x80100000),
            data_record(0x80200000, pseudo_random(1024, 2)), data_record(0x80300000, pseudo_random(1, 3))};
}

TEST(TcpLoadTest, GoldenWireBytesWithAndWithoutBoot) {
    for (bool boot : {false, true}) {
        const std::vector<Record> records = sample_records();
        LoadRun run = load_over_tcp(records, boot ? std::vector<std::string>{"-boot"} : std::vector<std::string>{}, {});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.session.terminated);
        EXPECT_EQ(run.session.boot, boot);
        EXPECT_EQ(run.session.received, wire_bytes(records, boot));
        EXPECT_EQ(run.out,
                  "connecting to 127.0.0.1...success\nWriting load block 0...\nWriting load block 1...\n"
                  "Writing load block 2...\nWriting load block 3...\nLoad complete.\n");
        // After each run, every buffer is back in the pool and no channel keeps a socket.
        EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
        for (uint8_t ch = 0; ch < CM_CHANNELS; ++ch) {
            EXPECT_FALSE(tcp_has_socket(ch));
        }
    }
}

// Every field of a header but the last is sent as one that more follows, and over TCP such a field
// waits in the socket for the last: the header leaves in one piece, its bytes unchanged.
TEST(TcpLoadTest, AHeadersFieldsLeaveTogether) {
    TempFile file(file_bytes({data_record(0x80000000, pseudo_random(16, 1)), header_only_record(0x80100000)}));
    std::FILE* in = std::fopen(file.path().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Captured captured;
    NotingChannel noting;
    EXPECT_TRUE(run_load(in, &noting, false, false, captured.streams()));
    std::fclose(in);
    // Three headers of 6 fields each make 18.
    ASSERT_EQ(noting.fields.size(), 18u);  // two records' headers and the termination header
    // Fields 5, 11 and 17 end their headers and are the only ones sent with no field following.
    for (size_t i = 0; i < noting.fields.size(); ++i) EXPECT_EQ(noting.fields[i].second, i % 6 != 5) << "field " << i;

    net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
    uint8_t channel = 0;
    SessionParams params{0, CM_KIND_TCP, "127.0.0.1", net::localPort(listener)};
    ASSERT_EQ(s_open(&channel, &params, 5000), CM_OK);
    net::Socket peer = net::acceptTcp(listener, 5000).valueOr(platform::net::Socket());
    ASSERT_TRUE(peer.valid());
    const Bytes header = header_wire(data_record(0x80000000, pseudo_random(16, 1)).header);
    size_t at = 0;
    // The field widths add up to the 18 bytes of the header.
    for (const size_t width : {4, 4, 4, 2, 2, 2}) {
        void* payload = nullptr;
        ASSERT_EQ(s_allocbuf(&payload, nullptr), CM_OK);
        std::memcpy(payload, header.data() + at, width);
        at += width;
        const bool last = at == header.size();
        ASSERT_EQ(last ? s_send(channel, payload, static_cast<uint32_t>(width))
                       : s_send_more(channel, payload, static_cast<uint32_t>(width)),
                  CM_OK);
        // After each s_send_more, every byte so far is still unsent (for example 12 after the
        // third field); the final s_send lets all 18 go.
        EXPECT_EQ(unsent_bytes(tcp_descriptor(channel)), last ? 0 : static_cast<int>(at)) << at << " bytes in";
    }
    Bytes got(header.size());
    ASSERT_EQ(net::recvAll(peer, got.data(), got.size(), 5000), platform::StatusCode::Ok);
    EXPECT_EQ(got, header);
    EXPECT_EQ(s_close(channel), CM_OK);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(TcpLoadTest, ResponseFailuresEndTheLoad) {
    using fake_flash::BlockScript;
    struct Case {
        const char* what;
        std::vector<BlockScript> script;
        std::string message;  // the end of standard error
        unsigned blocks;      // headers the target saw
    };
    // Eleven scripted blocks, where the eleventh answers its header with 0x41; the message shows
    // that byte and the block number in hex, so block 10 appears as "a".
    std::vector<BlockScript> eleven(11);
    eleven[10].header = fake_flash::byte(0x41);
    // Only the fourth block's data is answered with NAK.
    std::vector<BlockScript> nak_data(4);
    nak_data[3].data = fake_flash::nak();
    const std::vector<Case> cases = {
        {"NAK on block 3's data", nak_data, "load block data was rejected\n", 4},
        {"0x41 to block 10's header", eleven, "invalid response 41 to load header a\n", 11},
        {"NAK on a header", {{fake_flash::nak(), fake_flash::ack()}}, "load block header was rejected\n", 1},
        {"invalid data response",
         {{fake_flash::ack(), fake_flash::byte(0x00)}},
         "invalid response 0 to load data 0\n",
         1},
        // A malformed response or a closed connection sets no errno: 0 is shown, never a value left
        // from an earlier call (the connect's).
        {"header response with another byte",
         {{fake_flash::ack_twice(), fake_flash::ack()}},
         "read on header response failed, errno = 0\n",
         1},
        {"data response with another byte",
         {{fake_flash::ack(), fake_flash::ack_twice()}},
         "read on data response failed, errno = 0\n",
         1},
        {"target gone after a header",
         {{fake_flash::hang_up(), fake_flash::ack()}},
         "read on header response failed, errno = 0\n",
         1},
    };
    // Twelve records, more than any script covers, so every case fails before the end of the file.
    std::vector<Record> records;
    for (uint32_t i = 0; i < 12; ++i) {
        records.push_back(data_record(0x1000 * i, pseudo_random(100 + i, i)));
    }
    for (const Case& c : cases) {
        LoadRun run = load_over_tcp(records, {}, c.script);
        EXPECT_EQ(run.exit_code, flashpush::kExitLoadFailed) << c.what;
        EXPECT_FALSE(run.session.terminated) << c.what;
        EXPECT_EQ(run.session.blocks, c.blocks) << c.what;
        // The search uses the message's first 20 characters; when the message ends in a newline,
        // the whole end of the error output must match it.
        const size_t at = run.err.rfind(c.message.substr(0, 20));
        ASSERT_NE(at, std::string::npos) << c.what << ": " << run.err;
        if (c.message.back() == '\n') {
            EXPECT_EQ(run.err.substr(at), c.message) << c.what;
        }
        EXPECT_EQ(run.out.find("Load complete."), std::string::npos) << c.what;
        EXPECT_EQ(sb_free_count(), SB_POOL_SIZE) << c.what;
    }
}

TEST(TcpSessionTest, OpenFailuresAndPeerClose) {
    uint8_t channel = 99;
    // A name under .invalid is reserved and never resolves.
    SessionParams unknown{0, CM_KIND_TCP, "no.such.host.invalid", 1};
    EXPECT_EQ(s_open(&channel, &unknown, 1000), CM_E_HOST_UNKNOWN);
    uint16_t closed_port;
    {
        net::Socket s = net::listenTcp(0).valueOr(platform::net::Socket());
        closed_port = net::localPort(s);
    }
    SessionParams refused{0, CM_KIND_TCP, "127.0.0.1", closed_port};
    EXPECT_EQ(s_open(&channel, &refused, 2000), CM_E_OPEN_FAILED);
    // A failed open leaves no socket on channel 0.
    EXPECT_FALSE(tcp_has_socket(0));

    net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
    SessionParams good{0, CM_KIND_TCP, "127.0.0.1", net::localPort(listener)};
    ASSERT_EQ(s_open(&channel, &good, 2000), CM_OK);
    net::Socket peer = net::acceptTcp(listener, 5000).valueOr(platform::net::Socket());
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(net::sendAll(peer, "hello", 5).ok());
    void* payload = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(s_recv(channel, &payload, &length, 5000), CM_OK);
    EXPECT_EQ(std::string(static_cast<char*>(payload), length), "hello");
    s_freebuf(payload);
    uint16_t mask = 0;
    // With a zero timeout, no channel is ready once the data has been taken.
    EXPECT_EQ(s_wait_any(&mask, 0), CM_OK);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(s_recv(channel, &payload, &length, 0), CM_E_TIMEOUT);
    // 1500 ms wait in a slice of 1 s and one of 0.5 s: the idle hook runs between them.
    int idle_calls = 0;
    cm_set_idle_hook([](void* data) { ++*static_cast<int*>(data); }, &idle_calls);
    EXPECT_EQ(s_recv(channel, &payload, &length, 1500), CM_E_TIMEOUT);
    cm_set_idle_hook(nullptr, nullptr);
    // The single idle call falls between the two slices of the 1500 ms wait.
    EXPECT_EQ(idle_calls, 1);
    // Closing the peer makes the channel ready in the mask at bit 1 << channel, and the receive
    // then reports that it is not connected.
    peer.reset();
    EXPECT_EQ(s_wait_any(&mask, 5000), CM_OK);
    EXPECT_EQ(mask, 1u << channel);
    EXPECT_EQ(s_recv(channel, &payload, &length, 5000), CM_E_NOT_CONNECTED);
    EXPECT_EQ(s_close(channel), CM_OK);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(TcpSessionTest, TimedSendToAPeerThatDoesNotReadEndsAtItsTimeOut) {
    net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
    SessionParams good{0, CM_KIND_TCP, "127.0.0.1", net::localPort(listener)};
    uint8_t channel = 0;
    ASSERT_EQ(s_open(&channel, &good, 2000), CM_OK);
    net::Socket peer = net::acceptTcp(listener, 5000).valueOr(platform::net::Socket());
    // A small receive buffer on a peer that never reads makes the sender's queue fill after a few
    // sends.
    ASSERT_TRUE(net::setReceiveBuffer(peer, 4096));
    cm_result r = CM_OK;
    int i = 0;
    // The loop stops at the first send that does not return CM_OK, with a cap of 100000 sends of
    // 1024 bytes.
    for (; i < 100000 && r == CM_OK; ++i) {
        void* payload = nullptr;
        ASSERT_EQ(s_allocbuf(&payload, nullptr), CM_OK);
        r = s_send_timed(channel, payload, 1024, 50);
    }
    EXPECT_EQ(r, CM_E_SEND_TIMEOUT) << i;
    // Even the send that timed out has returned its buffer to the pool.
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
    // The socket lingers up to 10 s over unsent bytes: let the peer go first.
    peer.reset();
    s_close(channel);
    EXPECT_FALSE(tcp_has_socket(channel));
}

}  // namespace
