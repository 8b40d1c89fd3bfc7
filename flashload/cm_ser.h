// Serial sessions: the session interface on the serial link. Channel 0 is the control
// channel, open while a link session exists; channels 1 to 15 are opened through control
// messages. One side calls (role non-zero) and picks channels; the other answers.
#pragma once

#include <cstdint>

#include "flashload/cm_errors.h"
#include "flashload/cm_s.h"

namespace flashpush {

// Control message codes (3-byte messages on channel 0: code, 1, channel concerned).
inline constexpr uint8_t SER_GREETING = 0x01;
inline constexpr uint8_t SER_GREETING_ACCEPTED = 0x81;
inline constexpr uint8_t SER_GREETING_REFUSED = 0x41;
inline constexpr uint8_t SER_OPEN = 0x00;
inline constexpr uint8_t SER_OPENED = 0x80;
inline constexpr uint8_t SER_OPEN_REFUSED = 0x40;

cm_result ser_open(uint8_t* channel, const SessionParams* params, uint32_t timeout);
cm_result ser_call_any(uint8_t* channel, uint32_t timeout);
cm_result ser_reconnect(uint8_t* channel, uint32_t timeout);
cm_result ser_accept(uint8_t* channel, uint32_t timeout);
cm_result ser_close(uint8_t channel);
cm_result ser_poll(uint8_t channel, uint32_t* ready);
cm_result ser_recv(uint8_t channel, SessionBuffer** buffer, uint32_t timeout);
// Sends the buffer; the buffer is released by the library, also on failure.
cm_result ser_send(uint8_t channel, SessionBuffer* buffer);
cm_result ser_wait_any(uint16_t* mask, uint32_t timeout);

bool ser_is_open(uint8_t channel);

}  // namespace flashpush
