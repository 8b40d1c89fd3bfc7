/*
 * Runs the serial link and session code against a scripted peer on a pseudo-terminal: a thread
 * plays the target frame by frame on the master while the test drives the host on the slave, then
 * both sides' records are compared. The cases cover window negotiation, retransmission, bad
 * acknowledgements, out-of-sequence data, malformed bytes, link-down, a failed link-up, a hung-up
 * line, a reserved line kind and a busy channel; three of them end by checking that every session
 * buffer is back in the pool.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "flashload/cm_port.h"
#include "flashload/cm_s.h"
#include "flashload/cm_sbuf.h"
#include "flashload/cm_ser.h"
#include "flashload/cm_sprot.h"
#include "flashload/cm_ticks.h"
#include "test_support.h"

using namespace flashpush;

namespace {

using namespace flashload_test;

// The other end of the link, scripted frame by frame on the pty master.
class ScriptedPeer {
public:
    explicit ScriptedPeer(int fd) : fd_(fd) {}

    struct Frame {
        SpHeader header{};
        Bytes payload;
        bool ok = false;
    };

    void send(uint8_t type, uint8_t channel, uint8_t sequence, uint8_t ack, const Bytes& payload = {}) {
        Bytes frame(8 + payload.size());
        sp_build_header(frame.data(), type, channel, sequence, ack, payload.data(),
                        static_cast<uint16_t>(payload.size()), CM_KIND_COM);
        std::copy(payload.begin(), payload.end(), frame.begin() + 8);
        write_raw(frame);
    }
    void write_raw(const Bytes& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }

    // The next frame from the host, or !ok when none comes in time.
    Frame next(int timeout_ms = 5000) {
        Frame f;
        uint8_t header[8];
        // A header that fails to parse returns !ok without reading on, so the bytes behind it stay
        // for the next call.
        if (!read_exact(header, 8, timeout_ms) || !sp_parse_header(header, &f.header)) {
            return f;
        }
        f.payload.resize(f.header.length);
        if (f.header.length > 0 && !read_exact(f.payload.data(), f.payload.size(), timeout_ms)) {
            return f;
        }
        // ok only when the check value over header and payload matches, so a corrupted frame reads
        // like a missing one.
        f.ok = sp_check_value(header, f.payload.data(), f.payload.size(), CM_KIND_COM) == f.header.check;
        return f;
    }
    // The next frame of a type, skipping repeats of others (the host repeats its link-up).
    Frame next_of(uint8_t type, int timeout_ms = 5000) {
        for (int i = 0; i < 100; ++i) {
            Frame f = next(timeout_ms);
            if (!f.ok || f.header.type == type) {
                return f;
            }
        }
        return Frame{};
    }

private:
    bool read_exact(uint8_t* p, size_t n, int timeout_ms) {
        size_t done = 0;
        while (done < n) {
            pollfd pf{fd_, POLLIN, 0};
            // The time-out applies to each wait for more bytes, not to the whole read, so a slow
            // trickle can take longer than timeout_ms.
            if (::poll(&pf, 1, timeout_ms) <= 0) {
                return false;
            }
            ssize_t r = ::read(fd_, p + done, n - done);
            if (r <= 0) {
                return false;
            }
            done += static_cast<size_t>(r);
        }
        return true;
    }
    int fd_;
};

SessionBuffer* data_buffer(uint8_t channel, const std::string& text) {
    // Taken from the shared pool; once sp_send accepts it the test never frees it, and the final
    // pool count shows whether the link gave it back.
    SessionBuffer* b = sb_alloc(true);
    b->channel = channel;
    b->length = static_cast<uint32_t>(text.size());
    std::memcpy(b->payload, text.data(), text.size());
    return b;
}

// Everything the peer saw, checked after the run in the test's own thread.
struct PeerLog {
    // Written only by the peer thread and read only after join, which orders the writes before the
    // checks.
    bool link_up_seen = false;
    uint8_t proposed_window = 0;
    bool ack_after_link_up = false;
    std::vector<std::pair<uint8_t, uint8_t>> first_round, second_round;  // (sequence, ack) of data frames
    bool retransmit_marker = false;
    uint8_t out_of_sequence_ack = 0xFF;
    uint8_t in_sequence_ack = 0xFF;
    bool link_down_seen = false;
};

TEST(SerialLinkTest, LinkUpWindowRetransmissionErrorsAndLinkDown) {
    Pty pty;
    PeerLog log;
    std::thread peer_thread([&] {
        ScriptedPeer peer(pty.master());
        ScriptedPeer::Frame f = peer.next_of(SP_LINK_UP);
        log.link_up_seen = f.ok;
        // In a link-up frame the ack field carries the window: the host proposes 8 and the reply's
        // 3 becomes sp_window.
        log.proposed_window = f.header.ack;
        peer.send(SP_LINK_UP, 15, 0, 3);  // lowers the host's window to 3
        f = peer.next_of(SP_ACK);
        log.ack_after_link_up = f.ok && f.header.sequence == 0 && f.header.ack == 0;
        peer.send(SP_ACK, 15, 0, 0);
        // Three data frames, not acknowledged: the host sends them all again.
        for (int i = 0; i < 3; ++i) {
            f = peer.next_of(SP_DATA);
            log.first_round.emplace_back(f.header.sequence, f.header.ack);
        }
        // Read with next, not next_of, so the frame between the rounds is checked for its type
        // instead of skipped.
        f = peer.next();
        log.retransmit_marker = f.ok && f.header.type == SP_ACK && f.header.sequence == 0;
        for (int i = 0; i < 3; ++i) {
            f = peer.next_of(SP_DATA);
            log.second_round.emplace_back(f.header.sequence, f.header.ack);
        }
        // ack 3 covers all three frames, so sp_wait(SP_ACK) returns with none outstanding and one
        // retransmission counted.
        peer.send(SP_ACK, 15, 0, 3);
        // One more frame, acknowledged two ahead of what was sent.
        f = peer.next_of(SP_DATA);
        // Only frame 4 went out, so an ack of 6 makes the host's wait end with CM_E_BAD_ACK.
        peer.send(SP_ACK, 15, 0, 6);
        // Data out of sequence (2 where 1 is due); it acknowledges frame 4 on the way.
        peer.send(SP_DATA, 2, 2, 4, Bytes{'x'});
        f = peer.next_of(SP_ACK);
        // The host answers out-of-sequence data with ack 0, the last frame it took in order.
        log.out_of_sequence_ack = f.header.ack;
        // Malformed bytes cost one purge each but count once until a good frame.
        peer.write_raw(Bytes{0x00, 0x82, 0x00, 0x01, 0xF3, 0x10, 0x00, 0x00});
        // The pause lets the host finish with the first burst before the second arrives, so each
        // is handled apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.write_raw(Bytes{0x82, 0x00, 0x00, 0xFC, 0x00, 0x12, 0x34, 0xEB});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Up to three sends, each waiting 2000 ms for the host's ack; ack 1 means frame 1 was
        // taken in order.
        for (int attempt = 0; attempt < 3 && log.in_sequence_ack != 1; ++attempt) {
            peer.send(SP_DATA, 2, 1, 4, Bytes{'y', 'z'});
            f = peer.next_of(SP_ACK, 2000);
            log.in_sequence_ack = f.ok ? f.header.ack : 0xFF;
        }
        f = peer.next_of(SP_LINK_DOWN);
        log.link_down_seen = f.ok;
        peer.send(SP_LINK_DOWN, 15, 0, 0);
    });

    // COM at 38400 gives a frame time of 318, equal to what codec_test expects from
    // sp_frame_time_for at this rate with the flag true.
    SessionParams line{1, CM_KIND_COM, pty.slave().c_str(), 38400};
    sp_set_line(&line);
    ASSERT_EQ(sp_link_up(cm_now() + 10000), CM_OK);
    EXPECT_EQ(sp_state(), SP_UP);
    EXPECT_EQ(sp_frame_time(), 318u);
    EXPECT_EQ(sp_window(), 3);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sp_send(data_buffer(2, "frame" + std::to_string(i))), CM_OK);
    }
    SessionBuffer* fourth = data_buffer(2, "fourth");
    // The window of 3 is full, so the fourth send is refused and the buffer stays with the test to
    // free.
    EXPECT_EQ(sp_send(fourth), CM_E_WINDOW_FULL);
    sb_free(fourth);
    EXPECT_EQ(sp_wait(SP_ACK, cm_now() + 10000), CM_OK);
    EXPECT_EQ(sp_outstanding(), 0);
    EXPECT_EQ(sp_counters().retransmissions, 1u);

    EXPECT_EQ(sp_send(data_buffer(2, "four")), CM_OK);
    EXPECT_EQ(sp_wait(SP_ACK, cm_now() + 10000), CM_E_BAD_ACK);

    // This wait sees the out-of-sequence frame, both bad bursts and the in-order frame; only 'yz'
    // counts as received, and the ack 4 the peer's frames carry leaves nothing outstanding.
    EXPECT_EQ(sp_wait(SP_DATA, cm_now() + 15000), CM_OK);
    EXPECT_EQ(sp_outstanding(), 0);
    EXPECT_EQ(sp_counters().out_of_sequence, 1u);
    EXPECT_EQ(sp_counters().bad_frames, 1u);
    EXPECT_EQ(sp_counters().frames_received, 1u);
    EXPECT_EQ(sp_counters().bytes_received, 2u);

    EXPECT_EQ(sp_link_down(), CM_OK);
    EXPECT_EQ(sp_state(), SP_DOWN);
    EXPECT_FALSE(port_is_open());
    peer_thread.join();

    EXPECT_TRUE(log.link_up_seen);
    EXPECT_EQ(log.proposed_window, 8);
    EXPECT_TRUE(log.ack_after_link_up);
    const std::vector<std::pair<uint8_t, uint8_t>> sent = {{1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(log.first_round, sent);
    EXPECT_TRUE(log.retransmit_marker);
    EXPECT_EQ(log.second_round, sent);
    EXPECT_EQ(log.out_of_sequence_ack, 0);
    EXPECT_EQ(log.in_sequence_ack, 1);
    EXPECT_TRUE(log.link_down_seen);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(SerialLinkTest, ClosingWithNoChannelLeftClosesThePortOfAFailedLinkUp) {
    Pty pty;  // nobody answers on the master
    SessionParams line{1, CM_KIND_COM, pty.slave().c_str(), 115200};
    sp_set_line(&line);
    // With nobody answering, the link-up times out yet leaves the state SP_LINKING and the port
    // open; ser_close(0) then brings both down.
    EXPECT_EQ(sp_link_up(cm_now() + 300), CM_E_CONNECT_TIMEOUT);
    EXPECT_EQ(sp_state(), SP_LINKING);
    EXPECT_TRUE(port_is_open());
    EXPECT_EQ(ser_close(0), CM_OK);
    EXPECT_EQ(sp_state(), SP_DOWN);
    EXPECT_FALSE(port_is_open());
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(SerialLinkTest, HungUpLineEndsTheWaitWithAReadFailure) {
    Pty pty;
    SessionParams line{1, CM_KIND_COM, pty.slave().c_str(), 115200};
    sp_set_line(&line);
    ASSERT_EQ(port_open(), CM_OK);
    // Hanging up the master makes the read end with CM_E_READ_FAILED rather than run to its
    // 60-second deadline.
    pty.close_master();
    uint8_t byte;
    size_t got = 0;
    EXPECT_EQ(port_read(&byte, 1, &got, cm_now() + 60000), CM_E_READ_FAILED);
    EXPECT_EQ(port_close(), CM_OK);
    SessionParams reserved{1, 2, pty.slave().c_str(), 115200};
    sp_set_line(&reserved);
    EXPECT_EQ(port_open(), CM_E_NOT_SUPPORTED);
    EXPECT_EQ(port_write("x", 1), CM_E_NOT_SUPPORTED);
}

}  // namespace

namespace {

// The answering side refuses channel 1 as busy: the calling side keeps the link up and
// asks for channel 2, which it gets.
TEST(SerialSessionTest, BusyChannelMovesTheCallerOnWithTheLinkUp) {
    Pty pty;
    std::vector<Bytes> requests;  // control messages from the host, in order
    bool linked = false;
    bool link_down_seen = false;
    std::thread peer_thread([&] {
        ScriptedPeer peer(pty.master());
        if (!peer.next_of(SP_LINK_UP).ok) {
            return;
        }
        peer.send(SP_LINK_UP, 15, 0, 8);
        linked = peer.next_of(SP_ACK).ok;
        peer.send(SP_ACK, 15, 0, 0);
        // Greeting, open 1 (refused as busy), open 2 (granted); each reply also acknowledges.
        const Bytes replies[] = {{0x81, 1, 0}, {0x40, 1, 1}, {0x80, 1, 2}};
        uint8_t sequence = 0;
        for (const Bytes& reply : replies) {
            ScriptedPeer::Frame f = peer.next_of(SP_DATA);
            if (!f.ok) {
                return;
            }
            requests.push_back(f.payload);
            ++sequence;
            peer.send(SP_DATA, 0, sequence, f.header.sequence, reply);
        }
        link_down_seen = peer.next_of(SP_LINK_DOWN).ok;
        peer.send(SP_LINK_DOWN, 15, 0, 0);
    });

    SessionParams params{1, CM_KIND_COM, pty.slave().c_str(), 115200};
    uint8_t channel = 0;
    EXPECT_EQ(s_open(&channel, &params, 10000), CM_OK);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(sp_state(), SP_UP);
    EXPECT_TRUE(ser_is_open(2));
    EXPECT_FALSE(ser_is_open(1));
    // Closing the only open channel takes the link down, as sp_state shows.
    EXPECT_EQ(s_close(channel), CM_OK);
    EXPECT_EQ(sp_state(), SP_DOWN);
    peer_thread.join();

    EXPECT_TRUE(linked);
    const std::vector<Bytes> expected = {{0x01, 1, 0}, {0x00, 1, 1}, {0x00, 1, 2}};
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(link_down_seen);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

}  // namespace
