/*
 * Manages a static pool of SessionBuffers with a parallel array of in-use flags. Allocation takes
 * the lowest free index, and release and payload lookup use pointer arithmetic to check that the
 * pointer is one of the pool's buffers. Queues are singly linked through link, so appending walks
 * to the tail and popping takes the head.
 */
#include "flashload/cm_sbuf.h"

#include <cstddef>

#include "flashload/cm_check.h"

namespace flashpush {

// The frame header and the payload must form one contiguous run of bytes, with no padding between
// them.
static_assert(offsetof(SessionBuffer, payload) == offsetof(SessionBuffer, frame_header) + SB_FRAME_HEADER_SIZE,
              "the frame header must sit right before the payload");

namespace {
SessionBuffer g_pool[SB_POOL_SIZE];
bool g_in_use[SB_POOL_SIZE];
}  // namespace

SessionBuffer* sb_alloc(bool may_take_last) {
    size_t free_count = sb_free_count();
    // For example, with one buffer free, sb_alloc(false) returns null while sb_alloc(true) returns
    // that buffer.
    if (free_count == 0 || (free_count == 1 && !may_take_last)) {
        return nullptr;
    }
    for (size_t i = 0; i < SB_POOL_SIZE; ++i) {
        if (!g_in_use[i]) {
            g_in_use[i] = true;
            SessionBuffer* buffer = &g_pool[i];
            // Only these fields are reset, so the frame header and the payload keep the bytes of
            // the buffer's last use.
            buffer->link = nullptr;
            buffer->length = 0;
            buffer->channel = 0;
            buffer->index = static_cast<uint8_t>(i);
            return buffer;
        }
    }
    return nullptr;
}

void sb_free(SessionBuffer* buffer) {
    CM_CHECK(buffer != nullptr);
    size_t i = static_cast<size_t>(buffer - g_pool);
    // The address check rejects pointers that are not the start of a pool buffer, and the flag
    // check rejects a double release.
    CM_CHECK(i < SB_POOL_SIZE && buffer == &g_pool[i]);
    CM_CHECK(g_in_use[i]);
    g_in_use[i] = false;
    buffer->link = nullptr;
}

SessionBuffer* sb_from_payload(const void* payload) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(g_pool);
    // For example, the payload of g_pool[2] lies 2 * sizeof(SessionBuffer) past the first payload,
    // which gives index 2. The lookup does not check that the buffer is in use.
    CM_CHECK(p >= base + offsetof(SessionBuffer, payload) && p < base + sizeof g_pool);
    size_t offset = static_cast<size_t>(p - base) - offsetof(SessionBuffer, payload);
    CM_CHECK(offset % sizeof(SessionBuffer) == 0);
    return &g_pool[offset / sizeof(SessionBuffer)];
}

void sb_append(SbQueue* queue, SessionBuffer* buffer) {
    buffer->link = nullptr;
    if (queue->head == nullptr) {
        queue->head = buffer;
        return;
    }
    SessionBuffer* tail = queue->head;
    // Appending takes time in proportion to the queue's length, and no queue can hold more than
    // the pool's 32 buffers.
    while (tail->link != nullptr) {
        tail = tail->link;
    }
    tail->link = buffer;
}

SessionBuffer* sb_pop(SbQueue* queue) {
    SessionBuffer* buffer = queue->head;
    if (buffer != nullptr) {
        queue->head = buffer->link;
        buffer->link = nullptr;
    }
    return buffer;
}

void sb_drain(SbQueue* queue) {
    while (SessionBuffer* buffer = sb_pop(queue)) {
        sb_free(buffer);
    }
}

bool sb_empty(const SbQueue* queue) { return queue->head == nullptr; }

size_t sb_free_count() {
    size_t n = 0;
    // The count is recomputed by scanning every flag on each call, including each call from
    // sb_alloc.
    for (bool used : g_in_use) {
        n += used ? 0 : 1;
    }
    return n;
}

}  // namespace flashpush
