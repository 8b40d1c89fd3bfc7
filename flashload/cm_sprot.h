// The serial link protocol: a framed, checked, sliding-window link with 4-bit sequence
// numbers over the serial line, carrying the messages of up to 15 sessions.
//
// Frame (big-endian): 0x82, payload length (2 bytes), channel << 4 | type,
// sequence << 4 | acknowledgement, check value (2 bytes: the ones' complement of the
// frame's checksum with these two bytes counted as 0), 0xEB, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flashload/cm_errors.h"
#include "flashload/cm_sbuf.h"

namespace flashpush {

enum SpFrameType : uint8_t {
    SP_DATA = 3,
    SP_LINK_UP = 6,
    SP_LINK_DOWN = 9,
    SP_ACK = 12,
};

inline constexpr uint8_t SP_FRAME_START = 0x82;
inline constexpr uint8_t SP_FRAME_END = 0xEB;
inline constexpr size_t SP_HEADER_SIZE = 8;

enum SpState : uint8_t { SP_DOWN = 0, SP_LINKING = 1, SP_UP = 2 };

struct SpCounters {
    uint32_t bytes_sent;
    uint32_t bytes_received;
    uint32_t frames_sent;
    uint32_t frames_received;
    uint32_t retransmissions;
    uint32_t bad_frames;
    uint32_t out_of_sequence;
};

// A frame header as decoded, with the checks of the data model applied.
struct SpHeader {
    uint16_t length;
    uint8_t channel;
    uint8_t type;
    uint8_t sequence;
    uint8_t ack;
    uint16_t check;
};

// Decodes and checks the 8 header bytes (not the check value): false for a malformed
// header (wrong start or end byte, unknown type, a length or nibble the type forbids).
bool sp_parse_header(const uint8_t* bytes, SpHeader* header);
// The check value of a frame whose header bytes 5 and 6 are taken as 0, for a kind.
uint16_t sp_check_value(const uint8_t* header, const uint8_t* payload, size_t length, uint16_t kind);
// Builds a frame header (with its check value) into out[8].
void sp_build_header(uint8_t* out, uint8_t type, uint8_t channel, uint8_t sequence, uint8_t ack, const uint8_t* payload,
                     uint16_t length, uint16_t kind);

// Frame time in milliseconds for a line: 10,320,000 / baud for kind 1, else 0; plus 50
// for the calling side.
uint32_t sp_frame_time_for(uint16_t kind, uint32_t baud, bool calling);

cm_result sp_link_up(uint32_t deadline);
// Gives the line up without a link-down exchange: a link that is not up (a calling side's
// attempt that timed out leaves the port open) is set down and its port closed.
cm_result sp_release_line();
cm_result sp_link_down();
// Sends one data frame from a buffer (channel and length set); it stays queued until
// acknowledged. The buffer is not released on failure: the caller still owns it then.
cm_result sp_send(SessionBuffer* buffer);
// The receive engine: handles frames until one of the wanted type has been handled or
// the deadline (ticks) passes.
cm_result sp_wait(uint8_t wanted, uint32_t deadline);
// The engine's step for one good frame: acts on the link by the frame's type (acknowledgements,
// sequence, window, link-up and link-down). A data frame's buffer is delivered or released.
// *handled is false for a frame that was dropped and does not end a wait; an error ends the wait.
cm_result sp_take_frame(const SpHeader& header, SessionBuffer* buffer, bool* handled);
// Puts the link into a state (linking or up) as a link-up would, without a line under it: the
// port is neither opened nor closed, and what the link sends is lost. With it the frame step and
// sp_send run without a peer, as the link's fuzz target drives them.
void sp_start_without_line(SpState state);

SpState sp_state();
uint32_t sp_frame_time();
const SpCounters& sp_counters();
uint8_t sp_outstanding();

}  // namespace flashpush
