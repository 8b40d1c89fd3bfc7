/*
 * Runs serial sessions on top of the frame link. Channel 0 carries 3-byte control messages, and
 * the other channels are opened by a request and reply on channel 0. g_open records which channels
 * are open: a channel is marked before its link or request goes out, and cleared on refusal,
 * failure or close. A new link first brings the frame link up and then exchanges a greeting, with
 * the calling side speaking first. Closing the last session channel ends the link, while receiving
 * and waiting look at per-channel queues and call sp_wait between looks.
 */
#include "flashload/cm_ser.h"

#include "flashload/cm_check.h"
#include "flashload/cm_port.h"
#include "flashload/cm_sprot.h"
#include "flashload/cm_ticks.h"

namespace flashpush {

namespace {

// Open flag per channel. Index 0 stays set while a link session is being made or held, and the
// others mark session channels.
bool g_open[CM_CHANNELS];

constexpr uint32_t kControlWaitMs = 10000;
// Deadline span for waits with no time-out. ser_recv and ser_wait_any renew it on each pass, so
// such a wait only ends on data or on an error.
constexpr uint32_t kEndlessMs = 1000000;

// A time-out below 10000 ms (other than none) is taken as 10000.
uint32_t raised(uint32_t timeout) {
    // CM_NO_TIMEOUT passes through unchanged. For example, 3000 becomes 10000 and 25000 stays
    // 25000.
    if (timeout == CM_NO_TIMEOUT) {
        return timeout;
    }
    return timeout < kControlWaitMs ? kControlWaitMs : timeout;
}

// A non-zero role on the current line means this side calls: it sends the greeting and the channel
// requests.
bool calls() { return sp_line()->role != 0; }

void mark_open(uint8_t channel) {
    g_open[channel] = true;
    // The channel's transport is set from the line's kind each time the channel is marked open.
    s_set_transport(channel, sp_line()->kind);
}

bool any_session_channel_open() {
    // Channel 0 is skipped, because only session channels decide whether the link is still needed.
    for (uint8_t i = 1; i < CM_CHANNELS; ++i) {
        if (g_open[i]) {
            return true;
        }
    }
    return false;
}

// Sends a 3-byte control message on channel 0 in a buffer the caller took.
cm_result send_control_message(SessionBuffer* buffer, uint8_t code, uint8_t channel) {
    // is_control later demands a middle byte of at least 1, so the fixed 1 here is what makes the
    // message count.
    buffer->payload[0] = code;
    buffer->payload[1] = 1;
    buffer->payload[2] = channel;
    buffer->length = 3;
    // The buffer passes to ser_send, which frees it if sending fails, so no caller frees it
    // afterwards.
    return ser_send(0, buffer);
}

// A control message counts only with at least 3 bytes and its second byte at least 1.
bool is_control(const SessionBuffer* buffer, uint8_t code) {
    // For example, the 3 bytes 0x81, 1, 0 pass for SER_GREETING_ACCEPTED, while a 2-byte message
    // or one with middle byte 0 does not.
    return buffer->length >= 3 && buffer->payload[1] >= 1 && buffer->payload[0] == code;
}

// Calling side of the greeting: sends SER_GREETING naming channel 0 and waits 10000 ms for an
// accept that also names channel 0. Every failure closes channel 0, which takes the link down or
// releases the line.
cm_result greeting_call() {
    SessionBuffer* buffer = sb_alloc(false);
    if (buffer == nullptr) {
        ser_close(0);
        return CM_E_NO_BUFFER;
    }
    cm_result r = send_control_message(buffer, SER_GREETING, 0);
    if (r != CM_OK) {
        ser_close(0);
        return r;
    }
    SessionBuffer* reply = nullptr;
    r = ser_recv(0, &reply, kControlWaitMs);
    if (r != CM_OK) {
        ser_close(0);
        // A silent peer counts as a refusal, not as a time-out.
        return r == CM_E_TIMEOUT ? CM_E_REFUSED : r;
    }
    bool accepted = is_control(reply, SER_GREETING_ACCEPTED) && reply->payload[2] == 0;
    // The reply is freed before the result is acted on, on both paths.
    sb_free(reply);
    if (!accepted) {
        ser_close(0);
        return CM_E_REFUSED;
    }
    return CM_OK;
}

cm_result greeting_answer() {
    // The answer buffer is taken before the wait, so once a greeting arrives no allocation can
    // fail. Every exit frees or sends what it still holds.
    SessionBuffer* answer = sb_alloc(false);
    if (answer == nullptr) {
        ser_close(0);
        return CM_E_NO_BUFFER;
    }
    SessionBuffer* greeting = nullptr;
    cm_result r = ser_recv(0, &greeting, kControlWaitMs);
    if (r != CM_OK) {
        sb_free(answer);
        ser_close(0);
        return r == CM_E_TIMEOUT ? CM_E_REFUSED : r;
    }
    if (!is_control(greeting, SER_GREETING)) {
        sb_free(greeting);
        sb_free(answer);
        ser_close(0);
        return CM_E_REFUSED;
    }
    // Only a greeting naming channel 0 is accepted. Any other channel gets SER_GREETING_REFUSED.
    bool acceptable = greeting->payload[2] == 0;
    sb_free(greeting);
    if (acceptable) {
        r = send_control_message(answer, SER_GREETING_ACCEPTED, 0);
        if (r != CM_OK) {
            ser_close(0);
        }
        return r;
    }
    // The refusal's send result is not looked at: the session is closed and refused either way.
    send_control_message(answer, SER_GREETING_REFUSED, 0);
    ser_close(0);
    return CM_E_REFUSED;
}

cm_result link_session(uint32_t timeout) {
    // A link that went down took its channels with it; on a link that is up (a reconnect
    // of channel 0) they stay open.
    if (sp_state() != SP_UP) {
        for (uint8_t i = 1; i < CM_CHANNELS; ++i) {
            g_open[i] = false;
            sb_drain(s_queue(i));
        }
    }
    // Channel 0 is marked open before the link attempt and stays marked after a connect time-out,
    // matching the port the calling procedure leaves open and linking.
    mark_open(0);
    // For example, a time-out of 3000 gives a deadline 10000 ticks from now, and no time-out gives
    // kEndlessMs.
    uint32_t deadline = cm_now() + (timeout == CM_NO_TIMEOUT ? kEndlessMs : raised(timeout));
    cm_result r = sp_link_up(deadline);
    if (r == CM_OK) {
        // The greeting only runs once the frame link is up, and the role chooses who speaks first.
        return calls() ? greeting_call() : greeting_answer();
    }
    if (r != CM_E_CONNECT_TIMEOUT) {
        g_open[0] = false;
    }
    return r;
}

cm_result connect_channel(uint8_t n, uint32_t timeout) {
    // n is marked before the request. Every failure except a busy reply goes through ser_close,
    // which also ends the link when no other session channel is open.
    mark_open(n);
    SessionBuffer* request = sb_alloc(false);
    if (request == nullptr) {
        ser_close(n);
        return CM_E_NO_BUFFER;
    }
    cm_result r = send_control_message(request, SER_OPEN, n);
    if (r != CM_OK) {
        ser_close(n);
        return r;
    }
    SessionBuffer* reply = nullptr;
    // The reply is read from channel 0 and waits at least 10000 ms.
    r = ser_recv(0, &reply, raised(timeout));
    if (r != CM_OK) {
        ser_close(n);
        return r;
    }
    // The reply must name n: an OPENED for another channel is treated as a refusal.
    const bool names_n = reply->length >= 3 && reply->payload[2] == n;
    if (is_control(reply, SER_OPENED) && names_n) {
        sb_free(reply);
        return CM_OK;
    }
    const bool refused = is_control(reply, SER_OPEN_REFUSED);
    sb_free(reply);
    if (refused && names_n) {
        // A busy channel moves the caller on to the next one: the link stays up.
        g_open[n] = false;
        return CM_E_CHANNEL_BUSY;
    }
    ser_close(n);
    return CM_E_REFUSED;
}

// Walks channels upward from start. When start is 0 or the link is down, it first makes the link
// and restarts at 1. An open channel is skipped unless it is the first one tried on a reconnect,
// and a busy reply moves on. For example, with the link up, start 3, channel 3 open and no
// reconnect, 3 is skipped and 4 is requested. If none is free, the result is CM_E_CHANNEL_BUSY
// with *channel 0.
cm_result call_from(uint8_t* channel, uint8_t start, uint32_t timeout, bool reconnect) {
    uint8_t n = start;
    bool force_first = reconnect;
    while (n < CM_CHANNELS) {
        if (n == 0 || sp_state() != SP_UP) {
            // Only a reconnect hands its time-out to the link. A first call passes 0.
            cm_result r = link_session(reconnect ? timeout : 0);
            if (r != CM_OK) {
                *channel = 0;
                return r;
            }
            n = 1;
            // After a new link the walk restarts at channel 1, and no channel is forced.
            force_first = false;
            continue;
        }
        if (!g_open[n] || force_first) {
            force_first = false;
            cm_result r = connect_channel(n, timeout);
            if (r != CM_E_CHANNEL_BUSY) {
                *channel = r == CM_OK ? n : 0;
                return r;
            }
        }
        ++n;
    }
    *channel = 0;
    return CM_E_CHANNEL_BUSY;
}

}  // namespace

bool ser_is_open(uint8_t channel) { return channel < CM_CHANNELS && g_open[channel]; }

cm_result ser_open(uint8_t* channel, const SessionParams* params, uint32_t timeout) {
    CM_CHECK(channel != nullptr && params != nullptr);
    sp_set_line(params);
    // sp_set_line runs first, because every later step reads the role and kind through sp_line().
    return params->role != 0 ? ser_call_any(channel, timeout) : ser_accept(channel, timeout);
}

cm_result ser_call_any(uint8_t* channel, uint32_t timeout) {
    CM_CHECK(channel != nullptr);
    return call_from(channel, 1, timeout, false);
}

cm_result ser_reconnect(uint8_t* channel, uint32_t timeout) {
    CM_CHECK(channel != nullptr && *channel < CM_CHANNELS);
    // Starts at the caller's channel and retries it even when it is marked open. Channel 0 brings
    // the link up again first.
    return call_from(channel, *channel, timeout, true);
}

// Answering side: brings the link up if it is down, then takes one SER_OPEN request from channel 0
// and answers it. *channel is written only when the channel is granted.
cm_result ser_accept(uint8_t* channel, uint32_t timeout) {
    CM_CHECK(channel != nullptr);
    if (sp_state() != SP_UP) {
        cm_result r = link_session(timeout);
        if (r != CM_OK) {
            return r;
        }
    }
    SessionBuffer* reply = sb_alloc(false);
    if (reply == nullptr) {
        return CM_E_NO_BUFFER;
    }
    SessionBuffer* request = nullptr;
    cm_result r = ser_recv(0, &request, raised(timeout));
    if (r != CM_OK) {
        sb_free(reply);
        return r;
    }
    if (!is_control(request, SER_OPEN)) {
        sb_free(request);
        sb_free(reply);
        return CM_E_REFUSED;
    }
    uint8_t n = request->payload[2];
    sb_free(request);
    // A channel outside 1 to CM_CHANNELS-1, or one already open, is refused with
    // CM_E_CHANNEL_BUSY.
    if (n >= 1 && n < CM_CHANNELS && !g_open[n]) {
        mark_open(n);
        *channel = n;
        // The channel stays marked open even if the OPENED reply fails to send.
        return send_control_message(reply, SER_OPENED, n);
    }
    send_control_message(reply, SER_OPEN_REFUSED, n);
    return CM_E_CHANNEL_BUSY;
}

// Closing channel 0 closes every channel. Closing the last session channel ends the link: with a
// link-down exchange if it is up, otherwise by releasing the line.
cm_result ser_close(uint8_t channel) {
    // A closed channel's queued messages are released with it, whether the link is up or not.
    if (channel == 0) {
        for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
            g_open[i] = false;
            if (i != 0) {
                sb_drain(s_queue(i));
            }
        }
    } else if (channel < CM_CHANNELS) {
        g_open[channel] = false;
        sb_drain(s_queue(channel));
    }
    // For example, with channels 2 and 5 open, closing 5 returns CM_OK because channel 2 keeps the
    // link. Closing 2 afterwards takes the link down.
    if (!any_session_channel_open() && sp_state() == SP_UP) {
        g_open[0] = false;
        cm_result r = sp_link_down();
        for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
            // Every queue is drained after the link goes, channel 0's included.
            sb_drain(s_queue(i));
        }
        return r;
    }
    if (!any_session_channel_open()) {
        // No channel is left: the port does not stay open behind a link that never came up.
        g_open[0] = false;
        return sp_release_line();
    }
    return CM_OK;
}

cm_result ser_poll(uint8_t channel, uint32_t* ready) {
    CM_CHECK(channel < CM_CHANNELS && ready != nullptr);
    *ready = 0;
    // Readiness looks only at the channel's queue and does not drive the link.
    if (sp_state() != SP_UP) {
        return CM_E_NOT_CONNECTED;
    }
    *ready = sb_empty(s_queue(channel)) ? 0 : 1;
    return CM_OK;
}

// The queue is checked before each wait, so an already queued message returns at once. sp_wait for
// SP_DATA returns after a data frame on any channel, and the loop then looks again. A finite
// time-out ends with sp_wait's CM_E_TIMEOUT.
cm_result ser_recv(uint8_t channel, SessionBuffer** buffer, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    *buffer = nullptr;
    const bool endless = timeout == CM_NO_TIMEOUT;
    uint32_t deadline = cm_now() + (endless ? kEndlessMs : timeout);
    cm_result r = CM_OK;
    while (r == CM_OK || (r == CM_E_TIMEOUT && endless)) {
        if (SessionBuffer* queued = sb_pop(s_queue(channel))) {
            *buffer = queued;
            return CM_OK;
        }
        if (endless) {
            deadline = cm_now() + kEndlessMs;
        }
        r = sp_wait(SP_DATA, deadline);
    }
    return r;
}

// First takes in whatever has arrived without waiting, so acknowledgements can free window slots
// before the send. On success the buffer stays in the link's retransmit queue. On any failure it
// is freed here.
cm_result ser_send(uint8_t channel, SessionBuffer* buffer) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    buffer->channel = channel;
    // Handles whatever has arrived, without waiting.
    cm_result r = sp_wait(SP_ACK, cm_now());
    if (r != CM_OK && r != CM_E_TIMEOUT) {
        sb_free(buffer);
        return r;
    }
    r = sp_send(buffer);
    while (r == CM_E_WINDOW_FULL) {
        // Each retry waits one frame time plus 1000 ticks. For example, a frame time of 139 gives
        // 1139. An error other than a time-out stops the retries.
        cm_result w = sp_wait(SP_ACK, cm_now() + sp_frame_time() + 1000);
        if (w != CM_OK && w != CM_E_TIMEOUT) {
            break;
        }
        r = sp_send(buffer);
    }
    if (r != CM_OK) {
        sb_free(buffer);
    }
    return r;
}

// Sets bit i of *mask for each channel from 1 up whose queue holds a message; channel 0 never
// appears. For example, messages queued on 2 and 5 give 0x0024.
cm_result ser_wait_any(uint16_t* mask, uint32_t timeout) {
    CM_CHECK(mask != nullptr);
    *mask = 0;
    const bool endless = timeout == CM_NO_TIMEOUT;
    uint32_t deadline = cm_now() + (endless ? kEndlessMs : timeout);
    cm_result r = CM_OK;
    while (r == CM_OK || (r == CM_E_TIMEOUT && endless)) {
        for (uint8_t i = 1; i < CM_CHANNELS; ++i) {
            if (!sb_empty(s_queue(i))) {
                *mask = static_cast<uint16_t>(*mask | (1u << i));
            }
        }
        if (*mask != 0) {
            return CM_OK;
        }
        if (endless) {
            deadline = cm_now() + kEndlessMs;
        }
        r = sp_wait(SP_DATA, deadline);
    }
    return r;
}

}  // namespace flashpush
