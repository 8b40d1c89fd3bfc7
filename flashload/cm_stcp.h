// TCP transport of the session layer: one TCP connection per channel; the stream carries
// the messages' bytes without framing (one receive delivers what one recv returns, 1 to
// 1024 bytes, as one message).
#pragma once

#include <cstdint>

#include "flashload/cm_errors.h"
#include "flashload/cm_s.h"

namespace flashpush {

cm_result tcp_open(uint8_t* channel, const SessionParams* params, uint32_t timeout);
cm_result tcp_wait_connect(uint8_t channel, uint32_t timeout);
cm_result tcp_close(uint8_t channel);
// Sends the buffer's payload and releases the buffer, also on failure. With `more`, more of the
// stream follows at once: the socket may hold the bytes until a send without it.
cm_result tcp_send(uint8_t channel, SessionBuffer* buffer, uint32_t timeout, bool more = false);
cm_result tcp_poll(uint8_t channel, uint32_t* ready);
cm_result tcp_recv(uint8_t channel, SessionBuffer** buffer, uint32_t timeout);
cm_result tcp_wait_any(uint16_t* mask, uint32_t timeout);

// True while the channel has a socket (connected or pending), for tests.
bool tcp_has_socket(uint8_t channel);
// The channel's socket descriptor, -1 for none, for tests that look at the socket itself.
int tcp_descriptor(uint8_t channel);

}  // namespace flashpush
