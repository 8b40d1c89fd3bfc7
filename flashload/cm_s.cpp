/*
 * Routes each session call to the TCP or the serial transport by the kind recorded for its
 * channel, and holds the per-channel receive queues that s_deliver fills for the serial link.
 * Payloads are handed around as pointers into pool buffers, and sb_from_payload maps them back, so
 * every payload passed in must come from s_allocbuf or a receive. s_wait_any spans all channels,
 * so it routes by the kind of the latest s_open instead of by a channel.
 */
#include "flashload/cm_s.h"

#include "flashload/cm_check.h"
#include "flashload/cm_ser.h"
#include "flashload/cm_stcp.h"

namespace flashpush {

namespace {
// These arrays are zero-initialised, so a channel whose kind was never set counts as CM_KIND_TCP,
// which is 0.
uint16_t g_transport[CM_CHANNELS];
SbQueue g_queue[CM_CHANNELS];
uint16_t g_session_kind = CM_KIND_TCP;
}  // namespace

void s_set_transport(uint8_t channel, uint16_t kind) {
    CM_CHECK(channel < CM_CHANNELS);
    g_transport[channel] = kind;
}

SbQueue* s_queue(uint8_t channel) {
    CM_CHECK(channel < CM_CHANNELS);
    return &g_queue[channel];
}

cm_result s_open(uint8_t* channel, const SessionParams* params, uint32_t timeout) {
    CM_CHECK(channel != nullptr && params != nullptr);
    // The kind is recorded before the open is tried, so it changes even when the open fails.
    g_session_kind = params->kind;
    if (params->kind == CM_KIND_TCP) {
        cm_result r = tcp_open(channel, params, timeout);
        if (r == CM_OK) {
            // Only the TCP path records the channel's kind here, and the serial path leaves the
            // table to ser_open.
            s_set_transport(*channel, CM_KIND_TCP);
        }
        return r;
    }
    return ser_open(channel, params, timeout);
}

cm_result s_reopen(uint8_t* channel, uint32_t timeout) {
    CM_CHECK(channel != nullptr && *channel < CM_CHANNELS);
    // Only the serial path receives the channel pointer; TCP waits again for a peer on the same
    // channel number.
    if (g_transport[*channel] == CM_KIND_TCP) {
        return tcp_wait_connect(*channel, timeout);
    }
    return ser_reconnect(channel, timeout);
}

cm_result s_close(uint8_t channel) {
    CM_CHECK(channel < CM_CHANNELS);
    if (g_transport[channel] == CM_KIND_TCP) {
        return tcp_close(channel);
    }
    return ser_close(channel);
}

namespace {

cm_result send_message(uint8_t channel, void* payload, uint32_t length, uint32_t timeout, bool more) {
    CM_CHECK(channel < CM_CHANNELS);
    CM_CHECK(payload != nullptr);
    // An oversized length fails the consistency check and aborts the process rather than returning
    // an error.
    CM_CHECK(length <= SB_PAYLOAD_SIZE);
    SessionBuffer* buffer = sb_from_payload(payload);
    buffer->length = length;
    // A zero length releases the buffer and reports success without reaching any transport.
    if (length == 0) {
        sb_free(buffer);
        return CM_OK;
    }
    if (g_transport[channel] == CM_KIND_TCP) {
        return tcp_send(channel, buffer, timeout, more);
    }
    // The serial transport receives no timeout and no more flag.
    return ser_send(channel, buffer);
}

}  // namespace

// Plain sends pass a timeout of 0 on to the transport.
cm_result s_send(uint8_t channel, void* payload, uint32_t length) { return s_send_timed(channel, payload, length, 0); }

cm_result s_send_timed(uint8_t channel, void* payload, uint32_t length, uint32_t timeout) {
    return send_message(channel, payload, length, timeout, false);
}

cm_result s_send_more(uint8_t channel, void* payload, uint32_t length) {
    return send_message(channel, payload, length, 0, true);
}

cm_result s_poll(uint8_t channel, uint32_t* ready) {
    CM_CHECK(channel < CM_CHANNELS && ready != nullptr);
    if (g_transport[channel] == CM_KIND_TCP) {
        return tcp_poll(channel, ready);
    }
    return ser_poll(channel, ready);
}

cm_result s_recv(uint8_t channel, void** payload, uint32_t* length, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS && payload != nullptr && length != nullptr);
    SessionBuffer* buffer = nullptr;
    cm_result r =
        g_transport[channel] == CM_KIND_TCP ? tcp_recv(channel, &buffer, timeout) : ser_recv(channel, &buffer, timeout);
    // A transport that succeeds without a buffer gives CM_OK with a null payload and a length of
    // 0.
    if (r != CM_OK || buffer == nullptr) {
        *payload = nullptr;
        *length = 0;
        return r;
    }
    *payload = buffer->payload;
    *length = buffer->length;
    return CM_OK;
}

cm_result s_wait_any(uint16_t* mask, uint32_t timeout) {
    CM_CHECK(mask != nullptr);
    if (g_session_kind == CM_KIND_TCP) {
        return tcp_wait_any(mask, timeout);
    }
    return ser_wait_any(mask, timeout);
}

cm_result s_allocbuf(void** payload, uint32_t* size) {
    CM_CHECK(payload != nullptr);
    if (size != nullptr) {
        *size = SB_PAYLOAD_SIZE;
    }
    // User allocations may take the last free buffer, the one that sb_alloc(false) callers leave
    // in reserve.
    SessionBuffer* buffer = sb_alloc(true);
    if (buffer == nullptr) {
        *payload = nullptr;
        return CM_E_NO_BUFFER;
    }
    *payload = buffer->payload;
    return CM_OK;
}

cm_result s_freebuf(void* payload) {
    // A null payload is ignored, and any other pointer must be a pool payload that is in use or
    // the check aborts.
    if (payload != nullptr) {
        sb_free(sb_from_payload(payload));
    }
    return CM_OK;
}

void s_deliver(uint8_t channel, SessionBuffer* buffer) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    // Either way the caller gives up the buffer: it is queued for reading or released at once.
    if (ser_is_open(channel)) {
        sb_append(&g_queue[channel], buffer);
    } else {
        sb_free(buffer);
    }
}

}  // namespace flashpush
