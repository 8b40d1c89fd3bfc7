/*
 * Tests the shared session buffer pool. sb_alloc and sb_free hand out and return SessionBuffers by
 * index, s_allocbuf and s_freebuf do the same through payload pointers, and SbQueue keeps buffers
 * in first-in, first-out order. The pool is process-wide state, so each test leaves every buffer
 * free again. Death tests check that a double free, or a bad channel or length passed to s_send,
 * ends the process with an assertion message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "flashload/cm_s.h"
#include "flashload/cm_sbuf.h"

using namespace flashpush;

namespace {

TEST(PoolTest, LastBufferIsKeptForTheUser) {
    ASSERT_EQ(sb_free_count(), SB_POOL_SIZE);
    std::vector<SessionBuffer*> taken;
    // Takes all but one buffer with sb_alloc(false).
    for (size_t i = 0; i + 1 < SB_POOL_SIZE; ++i) {
        SessionBuffer* b = sb_alloc(false);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->index, i);  // lowest free index first
        taken.push_back(b);
    }
    // sb_alloc(false) cannot take the last buffer, while s_allocbuf can, and its payload maps back
    // to the last index.
    EXPECT_EQ(sb_alloc(false), nullptr);
    void* last = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(s_allocbuf(&last, &size), CM_OK);
    EXPECT_EQ(size, SB_PAYLOAD_SIZE);
    EXPECT_EQ(sb_from_payload(last)->index, SB_POOL_SIZE - 1);
    // The pointer starts non-null to show that a failed allocation clears it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(s_allocbuf(&none, nullptr), CM_E_NO_BUFFER);
    EXPECT_EQ(none, nullptr);
    sb_free(taken[3]);
    // Index 3 is now the lowest free one, so it comes back first.
    EXPECT_EQ(sb_alloc(true), taken[3]);
    for (SessionBuffer* b : taken) {
        sb_free(b);
    }
    // One buffer is still held through the payload pointer, until s_freebuf returns it.
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE - 1);
    EXPECT_EQ(s_freebuf(last), CM_OK);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(PoolTest, QueuesKeepOrderAndDrainReleases) {
    SbQueue q;
    SessionBuffer* a = sb_alloc(false);
    SessionBuffer* b = sb_alloc(false);
    SessionBuffer* c = sb_alloc(false);
    sb_append(&q, a);
    sb_append(&q, b);
    EXPECT_EQ(sb_pop(&q), a);
    sb_append(&q, c);
    EXPECT_EQ(sb_pop(&q), b);
    EXPECT_EQ(sb_pop(&q), c);
    EXPECT_EQ(sb_pop(&q), nullptr);
    sb_append(&q, a);
    sb_append(&q, b);
    sb_append(&q, c);
    sb_drain(&q);
    EXPECT_TRUE(sb_empty(&q));
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(PoolTest, SessionEdgeCases) {
    // Freeing a null payload is accepted and does nothing to the count.
    EXPECT_EQ(s_freebuf(nullptr), CM_OK);
    void* payload = nullptr;
    ASSERT_EQ(s_allocbuf(&payload, nullptr), CM_OK);
    // A length of 0 releases the buffer without sending.
    EXPECT_EQ(s_send(0, payload, 0), CM_OK);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
    // A failing receive leaves both outputs 0 (channel 5 has no connection).
    void* got = reinterpret_cast<void*>(1);
    uint32_t length = 7;
    EXPECT_NE(s_recv(5, &got, &length, 0), CM_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(sb_free_count(), SB_POOL_SIZE);
}

TEST(PoolDeathTest, BrokenInvariantsEndTheProcess) {
    // The threadsafe style runs each death statement in a freshly started copy of the test
    // program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SessionBuffer* b = sb_alloc(true);
            sb_free(b);
            sb_free(b);
        },
        "Assertion Failure\n.*cm_sbuf.cpp, [0-9]+");
    // A channel of 16, and separately a length of 1025, each trip an assertion in s_send.
    EXPECT_DEATH(
        {
            void* p = nullptr;
            s_allocbuf(&p, nullptr);
            s_send(16, p, 1);
        },
        "Assertion Failure");
    EXPECT_DEATH(
        {
            void* p = nullptr;
            s_allocbuf(&p, nullptr);
            s_send(1, p, 1025);
        },
        "Assertion Failure");
}

}  // namespace
