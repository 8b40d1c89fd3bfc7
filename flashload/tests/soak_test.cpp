/*
 * A soak test of the serial session protocol. A forked child answers on one pty, the parent calls
 * on another, and a LossyRelay thread copies bytes between the two pty masters, dropping or
 * corrupting some of them. The parent sends kMessages numbered messages, waits for "done" and
 * closes the link; the child checks that each message arrives once and in order, replies, waits
 * for the link to go down, and reports through its exit code. The test requires a clean exit in
 * the child, every buffer returned, and at least one damaged byte.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "flashload/cm_s.h"
#include "flashload/cm_sbuf.h"
#include "flashload/cm_sprot.h"
#include "test_support.h"

using namespace flashpush;

namespace {

using namespace flashload_test;

constexpr int kMessages = 60;

// Message i: its number in the first two bytes, then a pattern of 1 to 700 bytes.
Bytes message(int i) {
    // The pattern is 1 + (i * 211) % 700 bytes long, for example 212 for i = 1 and 145 for i = 4,
    // so with the 2-byte number a message is 3 to 702 bytes.
    Bytes m = pseudo_random(1 + (static_cast<size_t>(i) * 211) % 700, static_cast<uint32_t>(i));
    // The index is stored high byte first, so messages with equal lengths still differ.
    m.insert(m.begin(), {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    return m;
}

// Carries bytes between two pty masters, dropping or corrupting some of them.
class LossyRelay {
public:
    LossyRelay(int a, int b, uint32_t seed) : a_(a), b_(b), seed_(seed) {
        thread_ = std::thread([this] { run(); });
    }
    // run checks stop_ at least every 50 ms poll, so the join returns promptly.
    ~LossyRelay() {
        stop_ = true;
        thread_.join();
    }
    unsigned damaged() const { return damaged_; }

private:
    void run() {
        while (!stop_) {
            pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (p[i].revents & POLLIN) {
                    uint8_t buffer[512];
                    ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                    if (n > 0) {
                        // Bytes read from one master are written to the other, in both directions.
                        forward(buffer, static_cast<size_t>(n), i == 0 ? b_ : a_);
                    }
                } else if (p[i].revents & (POLLHUP | POLLERR)) {
                    // An end not open yet (or closed): do not spin on it.
                    ::poll(nullptr, 0, 5);
                }
            }
        }
    }
    void forward(uint8_t* bytes, size_t n, int to) {
        Bytes out;
        for (size_t k = 0; k < n; ++k) {
            // A linear congruential step, so a given seed damages the same byte positions each
            // run.
            seed_ = seed_ * 1103515245 + 12345;
            // roll is 0 to 4999: 0 drops the byte and 1 flips bits in it, so about 2 bytes in 5000
            // are damaged.
            unsigned roll = (seed_ >> 8) % 5000;
            if (roll == 0) {
                ++damaged_;  // dropped
                continue;
            }
            if (roll == 1) {
                ++damaged_;
                out.push_back(static_cast<uint8_t>(bytes[k] ^ 0x5A));
                continue;
            }
            out.push_back(bytes[k]);
        }
        size_t done = 0;
        while (done < out.size()) {
            ssize_t w = ::write(to, out.data() + done, out.size() - done);
            // A failed write abandons the rest of this chunk, which the protocol then sees as
            // loss.
            if (w <= 0) {
                return;
            }
            done += static_cast<size_t>(w);
        }
    }
    int a_, b_;
    uint32_t seed_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> damaged_{0};
    std::thread thread_;
};

// The answering side, in its own process: takes the messages, checks their order and
// content, answers with the count, and reports through its exit code.
int answering_side(const std::string& device) {
    // The first field selects the channel number, as the parent's check for channel 1 shows.
    SessionParams params{0, CM_KIND_COM, device.c_str(), 115200};
    uint8_t channel = 0;
    if (s_open(&channel, &params, CM_NO_TIMEOUT) != CM_OK) {
        // Each failing step returns its own code from 10 to 15, so the parent's exit-status check
        // tells which step failed.
        return 10;
    }
    for (int i = 0; i < kMessages; ++i) {
        void* payload = nullptr;
        uint32_t length = 0;
        if (s_recv(channel, &payload, &length, 60000) != CM_OK) {
            return 11;
        }
        Bytes expected = message(i);
        bool same = length == expected.size() && std::memcmp(payload, expected.data(), length) == 0;
        // The buffer is freed before any early return, so the final pool check is not upset by a
        // mismatch.
        s_freebuf(payload);
        if (!same) {
            return 12;
        }
    }
    void* reply = nullptr;
    s_allocbuf(&reply, nullptr);
    std::memcpy(reply, "done", 4);
    if (s_send(channel, reply, 4) != CM_OK) {
        return 13;
    }
    // Wait for the caller to take the link down.
    void* none = nullptr;
    uint32_t length = 0;
    cm_result r = s_recv(channel, &none, &length, 60000);
    s_close(channel);
    // Once all messages and the reply are done, the only acceptable end is the caller taking the
    // link down.
    if (r != CM_E_NOT_CONNECTED) {
        return 14;
    }
    return sb_free_count() == SB_POOL_SIZE ? 0 : 15;
}

TEST(SerialSoakTest, EveryMessageArrivesOnceAndInOrderThroughALossyRelay) {
    Pty near_end;  // the calling side's port
    Pty far_end;   // the answering side's port
    // Buffered output is flushed before fork so the child cannot write it a second time.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // _exit leaves the child without running the test framework's exit handlers.
        _exit(answering_side(far_end.slave()));
    }
    unsigned damaged = 0;
    {
        // The relay lives only in this block, so its thread is joined before the child is reaped.
        LossyRelay relay(near_end.master(), far_end.master(), 4242);
        SessionParams params{1, CM_KIND_COM, near_end.slave().c_str(), 115200};
        uint8_t channel = 0;
        ASSERT_EQ(s_open(&channel, &params, 30000), CM_OK);
        EXPECT_EQ(channel, 1);
        for (int i = 0; i < kMessages; ++i) {
            Bytes m = message(i);
            void* payload = nullptr;
            ASSERT_EQ(s_allocbuf(&payload, nullptr), CM_OK);
            std::memcpy(payload, m.data(), m.size());
            // The payload is not freed here; the pool check at the end shows s_send releases every
            // buffer it is given.
            ASSERT_EQ(s_send(channel, payload, static_cast<uint32_t>(m.size())), CM_OK) << i;
        }
        void* reply = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(s_recv(channel, &reply, &length, 60000), CM_OK);
        EXPECT_EQ(std::string(static_cast<char*>(reply), length), "done");
        s_freebuf(reply);
        EXPECT_EQ(s_close(channel), CM_OK);
        EXPECT_EQ(sp_state(), SP_DOWN);
        // The count is read while the relay still exists.
        damaged = relay.damaged();
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
    EXPECT_GT(damaged, 0u);  // the relay did damage the traffic
}

}  // namespace
