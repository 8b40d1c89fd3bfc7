// The session layer of the flash loader's communications library: numbered channels (0 to
// 15) that carry messages of at most 1024 bytes over TCP or a framed serial link. All state
// is process-wide; the library is single-threaded.
#pragma once

#include <cstdint>

#include "flashload/cm_errors.h"
#include "flashload/cm_sbuf.h"

namespace flashpush {

inline constexpr uint16_t CM_KIND_TCP = 0;
inline constexpr uint16_t CM_KIND_COM = 1;  // serial COM port; kinds 2 and 3 are reserved serial kinds
inline constexpr uint8_t CM_CHANNELS = 16;

struct SessionParams {
    uint16_t role;     // 0: this side answers; non-zero: this side calls (serial only)
    uint16_t kind;     // transport kind, above
    const char* name;  // TCP: host name or dotted address; serial: device name
    uint32_t speed;    // serial: baud rate; TCP: port number
};

cm_result s_open(uint8_t* channel, const SessionParams* params, uint32_t timeout);
cm_result s_reopen(uint8_t* channel, uint32_t timeout);
cm_result s_close(uint8_t channel);
// The payload must come from s_allocbuf; the library owns it from the call on, also when
// the send fails. A length of 0 just releases it.
cm_result s_send(uint8_t channel, void* payload, uint32_t length);
cm_result s_send_timed(uint8_t channel, void* payload, uint32_t length, uint32_t timeout);
// As s_send, for a message that the caller's next send follows at once (the fields of one
// header): the transport may hold its bytes until a send without it, so that the pieces leave
// together. The bytes on the link are the same; over a serial line it is s_send.
cm_result s_send_more(uint8_t channel, void* payload, uint32_t length);
cm_result s_poll(uint8_t channel, uint32_t* ready);
// On success the payload (return it with s_freebuf) and its length; on failure both 0.
cm_result s_recv(uint8_t channel, void** payload, uint32_t* length, uint32_t timeout);
cm_result s_wait_any(uint16_t* mask, uint32_t timeout);
cm_result s_allocbuf(void** payload, uint32_t* size);
cm_result s_freebuf(void* payload);

// For the serial link: hands a received buffer to its channel's receive queue when the
// serial session layer has the channel open, else releases it.
void s_deliver(uint8_t channel, SessionBuffer* buffer);

// Channel tables shared with the transports.
void s_set_transport(uint8_t channel, uint16_t kind);
SbQueue* s_queue(uint8_t channel);

}  // namespace flashpush
