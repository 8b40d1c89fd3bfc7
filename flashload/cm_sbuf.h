// The library's fixed buffer pool: every message travels in one of 32 buffers, so that
// nothing is allocated while the library runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flashpush {

inline constexpr size_t SB_PAYLOAD_SIZE = 1024;
inline constexpr size_t SB_FRAME_HEADER_SIZE = 8;
inline constexpr size_t SB_POOL_SIZE = 32;

struct SessionBuffer {
    SessionBuffer* link;                         // next buffer in a queue
    uint32_t length;                             // payload bytes in use
    uint8_t channel;                             // channel the message belongs to
    uint8_t index;                               // own index in the pool
    uint8_t frame_header[SB_FRAME_HEADER_SIZE];  // the serial link's frame header, right before the payload
    uint8_t payload[SB_PAYLOAD_SIZE];
};

// A queue: buffers are appended at the tail and taken from the head.
struct SbQueue {
    SessionBuffer* head = nullptr;
};

// Takes the free buffer of lowest index; none when the pool is empty, or when only one is
// free and may_take_last is false (that one is kept for the user's sends).
SessionBuffer* sb_alloc(bool may_take_last);
// Releases a buffer (releasing a free one fails the consistency check).
void sb_free(SessionBuffer* buffer);
// The buffer whose payload this is (a pointer that is no pool payload fails the check).
SessionBuffer* sb_from_payload(const void* payload);

void sb_append(SbQueue* queue, SessionBuffer* buffer);
SessionBuffer* sb_pop(SbQueue* queue);
// Pops and releases every buffer of the queue.
void sb_drain(SbQueue* queue);
bool sb_empty(const SbQueue* queue);

// Number of free buffers (for tests and leak checks).
size_t sb_free_count();

}  // namespace flashpush
