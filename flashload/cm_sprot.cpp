/*
 * Implements the serial frame link: 8-byte checked headers, data frames numbered modulo 16 in a
 * sliding window, go-back-N retransmission and delayed acknowledgements. All link state lives in
 * file-level globals shared by the send path, the receive engine and the link procedures. sp_wait
 * reads frames with receive_frame and acts on them through sp_take_frame. sp_link_up resets the
 * state and runs the calling or answering handshake, both of which drive sp_wait, and sp_link_down
 * or sp_release_line end the link. Control frames use channel 15 and a ring of static headers,
 * while a data frame's header sits inside its session buffer.
 */
#include "flashload/cm_sprot.h"

#include <cstring>

#include "flashload/cm_check.h"
#include "flashload/cm_crc16.h"
#include "flashload/cm_port.h"
#include "flashload/cm_s.h"
#include "flashload/cm_ticks.h"
#include "platform/bytes/big_endian.h"

namespace flashpush {

namespace {

// Channel nibble of every control frame. sp_parse_header demands it on link-up and link-down
// frames.
constexpr uint8_t kControlChannel = 15;
// Speeds the answering side tries on a COM line, one per attempt, starting over after the last.
constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600};

SpState g_state = SP_DOWN;
uint32_t g_frame_time = 0;
// Sequence last acknowledged by the peer. The next new frame is numbered base plus outstanding
// plus 1, modulo 16.
uint8_t g_send_base = 0;
uint8_t g_outstanding = 0;
// Sent data buffers awaiting acknowledgement, oldest at the head. sp_send and handle_ack keep its
// length equal to g_outstanding.
SbQueue g_retransmit;
uint32_t g_retransmit_deadline = 0;
// Sequence of the last in-order data frame received. Every data and ack frame sends it as its
// acknowledgement.
uint8_t g_receive_sequence = 0;
// In-order data frames not yet acknowledged. While it is non-zero, an ack is due by
// g_ack_deadline.
uint8_t g_pending_acks = 0;
uint32_t g_ack_deadline = 0;
// Set by a bad frame and cleared by the next good one, so a run of bad frames counts once.
bool g_bad_latch = false;
SpCounters g_counters{};
// Ring of 8 control-frame headers. Each control send builds into the next slot, so a slot is
// reused after eight further sends.
uint8_t g_control[8][SP_HEADER_SIZE];
unsigned g_next_control = 0;
unsigned g_rate_index = 0;

struct Frame {
    SpHeader header;
    SessionBuffer* buffer;  // data frames only
};

uint16_t line_kind() { return sp_line()->kind; }
bool calls() { return sp_line()->role != 0; }

void send_control(uint8_t type, uint8_t sequence, uint8_t ack) {
    uint8_t* frame = g_control[g_next_control];
    g_next_control = (g_next_control + 1) % 8;
    sp_build_header(frame, type, kControlChannel, sequence, ack, nullptr, 0, line_kind());
    port_write(frame, SP_HEADER_SIZE);
}

// An ack frame carries g_send_base as its sequence and the last received sequence as its
// acknowledgement.
void send_ack_frame() { send_control(SP_ACK, g_send_base, g_receive_sequence); }

void send_data_frame(SessionBuffer* buffer, uint8_t sequence) {
    // The header is rebuilt on every send, so a retransmitted frame also carries the latest
    // acknowledgement.
    sp_build_header(buffer->frame_header, SP_DATA, buffer->channel, sequence, g_receive_sequence, buffer->payload,
                    static_cast<uint16_t>(buffer->length), line_kind());
    // Header and payload are contiguous: one write puts the frame on the line. A lost
    // frame is repaired by retransmission, so the write's result is not looked at.
    port_write(buffer->frame_header, SP_HEADER_SIZE + buffer->length);
}

// The start of every link: no frame time yet, both sequences at 0, nothing outstanding or pending.
void reset_link() {
    g_frame_time = 0;
    g_receive_sequence = 0;
    g_send_base = 0;
    g_pending_acks = 0;
    g_outstanding = 0;
    sb_drain(&g_retransmit);
}

// The link has gone: the port is closed and frames awaiting acknowledgement are released.
cm_result link_gone() {
    g_state = SP_DOWN;
    sb_drain(&g_retransmit);
    g_outstanding = 0;
    g_pending_acks = 0;
    return port_close();
}

cm_result handle_ack(uint8_t ack) {
    // Counts acknowledged frames as the modulo-16 distance from the base. For example, base 14 and
    // ack 2 give (2-14)&15 = 4, so the four oldest queued frames are freed and the base becomes 2.
    // A distance above g_outstanding leaves everything unchanged with CM_E_BAD_ACK.
    uint8_t n = static_cast<uint8_t>((ack - g_send_base) & 0x0F);
    if (n == 0) {
        return CM_OK;
    }
    if (n > g_outstanding) {
        return CM_E_BAD_ACK;
    }
    for (uint8_t i = 0; i < n; ++i) {
        SessionBuffer* acknowledged = sb_pop(&g_retransmit);
        CM_CHECK(acknowledged != nullptr);
        sb_free(acknowledged);
    }
    g_outstanding = static_cast<uint8_t>(g_outstanding - n);
    g_send_base = ack;
    if (g_outstanding > 0) {
        // The retransmit timer restarts only while frames remain.
        g_retransmit_deadline = cm_now() + g_frame_time + 1000;
    }
    return CM_OK;
}

// Go-back-N: every queued frame again, oldest first.
void retransmit() {
    ++g_counters.retransmissions;
    // The ack frame goes first. The queued frames are then numbered from g_send_base+1, which
    // matches their first sending because acknowledged frames leave from the head.
    send_ack_frame();
    uint8_t sequence = g_send_base;
    for (SessionBuffer* b = g_retransmit.head; b != nullptr; b = b->link) {
        sequence = static_cast<uint8_t>((sequence + 1) & 0x0F);
        send_data_frame(b, sequence);
    }
    g_pending_acks = 0;
    g_retransmit_deadline = cm_now() + g_frame_time + 1000;
}

void count_bad_frame() {
    // The port is purged on every bad frame. Only the first of a run is counted.
    port_purge();
    if (!g_bad_latch) {
        ++g_counters.bad_frames;
    }
    g_bad_latch = true;
}

// Receives one good frame; malformed ones cost a purge and (once per run) a count.
cm_result receive_frame(uint32_t deadline, Frame* frame) {
    for (;;) {
        uint8_t header[SP_HEADER_SIZE];
        // Only the first byte waits until the caller's deadline. The rest of the frame gets until
        // the later of that deadline and frame time plus 500 from now, so a frame begun just
        // before the deadline can still finish.
        cm_result r = port_read_exact(header, 1, deadline);
        if (r != CM_OK) {
            return r;
        }
        uint32_t rest_deadline = cm_latest(deadline, cm_now() + g_frame_time + 500);
        r = port_read_exact(header + 1, SP_HEADER_SIZE - 1, rest_deadline);
        if (r != CM_OK && r != CM_E_TIMEOUT) {
            return r;
        }
        SpHeader h{};
        // A truncated or malformed header is skipped. Reading goes on until a good frame arrives
        // or the first-byte read fails or times out.
        if (r == CM_E_TIMEOUT || !sp_parse_header(header, &h)) {
            count_bad_frame();
            continue;
        }
        SessionBuffer* buffer = nullptr;
        if (h.length > 0) {
            buffer = sb_alloc(false);
            if (buffer == nullptr) {
                // An allocation failure ends the receive with the payload left unread.
                return CM_E_NO_BUFFER;
            }
            buffer->channel = h.channel;
            buffer->length = h.length;
            r = port_read_exact(buffer->payload, h.length, rest_deadline);
            if (r != CM_OK && r != CM_E_TIMEOUT) {
                sb_free(buffer);
                return r;
            }
            if (r == CM_E_TIMEOUT) {
                sb_free(buffer);
                count_bad_frame();
                continue;
            }
        }
        // The check value is compared only after the whole payload is in.
        if (sp_check_value(header, buffer ? buffer->payload : nullptr, h.length, line_kind()) != h.check) {
            if (buffer != nullptr) {
                sb_free(buffer);
            }
            count_bad_frame();
            continue;
        }
        g_bad_latch = false;
        frame->header = h;
        frame->buffer = buffer;
        return CM_OK;
    }
}

// Calling handshake: sends LINK_UP with our window until a LINK_UP comes back, then sends ACK and
// waits for the peer's ACK. A missing ACK sends LINK_DOWN and starts a new round. On
// CM_E_CONNECT_TIMEOUT the state stays SP_LINKING with the port open, which is why the port is
// only opened from SP_DOWN.
cm_result calling_procedure(uint32_t deadline) {
    if (g_state == SP_DOWN) {
        cm_result r = port_open();
        if (r != CM_OK) {
            return r;
        }
        port_purge();
    }
    if (sp_window() > 8) {
        sp_window() = 8;
    }
    g_state = SP_LINKING;
    for (;;) {
        send_control(SP_LINK_UP, 0, sp_window());
        // reset_link left g_frame_time at 0, so the handshake waits are just the constants.
        cm_result r = sp_wait(SP_LINK_UP, cm_now() + 200);
        if (r == CM_OK) {
            send_control(SP_ACK, 0, 0);
            r = sp_wait(SP_ACK, cm_now() + g_frame_time + 1000);
            if (r == CM_OK) {
                g_state = SP_UP;
                return CM_OK;
            }
            send_control(SP_LINK_DOWN, 0, 0);
        } else if (r != CM_E_TIMEOUT) {
            g_state = SP_DOWN;
            port_close();
            return r;
        }
        // The deadline is checked only after a full round, so at least one LINK_UP goes out even
        // with a deadline already passed.
        if (cm_passed(deadline)) {
            return CM_E_CONNECT_TIMEOUT;  // the port stays open, linking
        }
    }
}

// Answering handshake: opens the port, sends LINK_DOWN and waits for the caller's LINK_UP, answers
// it with our window, then waits for ACK and confirms with ACK. Any failure other than a port
// error closes the port and tries again. There is no deadline, so it ends only on success or a
// port error.
cm_result answering_procedure() {
    for (;;) {
        SessionParams* line = sp_line();
        if (line->kind == CM_KIND_COM) {
            // g_rate_index lives across calls, so each attempt, even in a later link-up, takes the
            // next speed. For example, 57600 is followed by 38400, and 9600 by 115200.
            line->speed = kRates[g_rate_index];
            g_rate_index = (g_rate_index + 1) % (sizeof kRates / sizeof kRates[0]);
        }
        cm_result r = port_open();
        if (r != CM_OK) {
            return r;
        }
        if (sp_window() > 8) {
            sp_window() = 8;
        }
        port_purge();
        g_state = SP_LINKING;
        send_control(SP_LINK_DOWN, 0, 0);
        r = sp_wait(SP_LINK_UP, cm_now() + g_frame_time + 1000);
        if (r == CM_OK) {
            send_control(SP_LINK_UP, 0, sp_window());
            r = sp_wait(SP_ACK, cm_now() + g_frame_time + 1000);
        }
        if (r == CM_OK) {
            send_control(SP_ACK, 0, 0);
            g_state = SP_UP;
            return CM_OK;
        }
        g_state = SP_DOWN;
        r = port_close();
        if (r != CM_OK) {
            return r;
        }
    }
}

}  // namespace

bool sp_parse_header(const uint8_t* bytes, SpHeader* header) {
    // For example, byte 3 of 0x23 gives channel 2 and type 3 (data), and byte 4 of 0x51 gives
    // sequence 5 and ack 1. The check value is decoded here but only compared by the caller.
    if (bytes[0] != SP_FRAME_START || bytes[7] != SP_FRAME_END) {
        return false;
    }
    SpHeader h{};
    h.length = platform::bigendian::load16(bytes + 1);
    h.channel = static_cast<uint8_t>(bytes[3] >> 4);
    h.type = static_cast<uint8_t>(bytes[3] & 0x0F);
    h.sequence = static_cast<uint8_t>(bytes[4] >> 4);
    h.ack = static_cast<uint8_t>(bytes[4] & 0x0F);
    h.check = platform::bigendian::load16(bytes + 5);
    bool ok = false;
    switch (h.type) {
        case SP_DATA: ok = h.length >= 1 && h.length <= SB_PAYLOAD_SIZE; break;
        case SP_LINK_UP:
            // A link-up frame's ack nibble is the window offered, from 1 to 8.
            ok = h.length == 0 && h.sequence == 0 && h.channel == kControlChannel && h.ack >= 1 && h.ack <= 8;
            break;
        case SP_LINK_DOWN: ok = h.length == 0 && h.sequence == 0 && h.channel == kControlChannel && h.ack == 0; break;
        // An ACK frame may carry any channel and sequence.
        case SP_ACK: ok = h.length == 0; break;
        default: ok = false;
    }
    if (ok) {
        *header = h;
    }
    return ok;
}

// COM lines use crc16 over the header and then the payload. Other kinds use a byte sum truncated
// to 16 bits. Either way the result is complemented: a LINK_DOWN header on a non-COM line sums
// 0x82+0xF9+0xEB = 0x266, giving 0xFD99.
uint16_t sp_check_value(const uint8_t* header, const uint8_t* payload, size_t length, uint16_t kind) {
    uint8_t zeroed[SP_HEADER_SIZE];
    std::memcpy(zeroed, header, SP_HEADER_SIZE);
    // With bytes 5 and 6 zeroed, the value is the same whether computed while building (before the
    // check is stored) or over a received header that holds it.
    zeroed[5] = 0;
    zeroed[6] = 0;
    uint16_t sum;
    if (kind == CM_KIND_COM) {
        sum = crc16(zeroed, SP_HEADER_SIZE, 0);
        if (length > 0) {
            sum = crc16(payload, length, sum);
        }
    } else {
        uint32_t total = 0;
        for (uint8_t b : zeroed) {
            total += b;
        }
        for (size_t i = 0; i < length; ++i) {
            total += payload[i];
        }
        sum = static_cast<uint16_t>(total);
    }
    return static_cast<uint16_t>(~sum);
}

void sp_build_header(uint8_t* out, uint8_t type, uint8_t channel, uint8_t sequence, uint8_t ack, const uint8_t* payload,
                     uint16_t length, uint16_t kind) {
    out[0] = SP_FRAME_START;
    platform::bigendian::store16(out + 1, length);
    out[3] = static_cast<uint8_t>((channel << 4) | (type & 0x0F));
    out[4] = static_cast<uint8_t>((sequence << 4) | (ack & 0x0F));
    out[5] = 0;
    out[6] = 0;
    out[7] = SP_FRAME_END;
    uint16_t check = sp_check_value(out, payload, length, kind);
    platform::bigendian::store16(out + 5, check);
}

uint32_t sp_frame_time_for(uint16_t kind, uint32_t baud, bool calling) {
    // For example, 115200 baud gives 10320000/115200 = 89, and the calling side adds 50 for 139.
    // Other kinds give 0 or 50.
    uint32_t t = (kind == CM_KIND_COM && baud != 0) ? 10320000u / baud : 0;
    return t + (calling ? 50 : 0);
}

cm_result sp_link_up(uint32_t deadline) {
    // An up link is left as it is. A calling side left linking by a time-out resumes without
    // reopening its port.
    if (g_state == SP_UP) {
        return CM_OK;
    }
    reset_link();
    cm_result r = calls() ? calling_procedure(deadline) : answering_procedure();
    if (r != CM_OK) {
        return r;
    }
    // Frame time and counters are set only after success, so the handshake ran with a frame time
    // of 0.
    g_frame_time = sp_frame_time_for(line_kind(), sp_line()->speed, calls());
    g_counters = SpCounters{};
    return CM_OK;
}

cm_result sp_release_line() {
    // Nothing is done for an up link or for a down link whose port is closed. A linking link, or a
    // down one with its port still open, goes through link_gone.
    if (g_state == SP_UP || (g_state == SP_DOWN && !port_is_open())) {
        return CM_OK;
    }
    return link_gone();
}

cm_result sp_link_down() {
    // Repeats LINK_DOWN for up to 5000 ticks. A peer's LINK_DOWN while up makes sp_take_frame drop
    // the link and return CM_E_NOT_CONNECTED, which counts as success here.
    const uint32_t deadline = cm_now() + 5000;
    cm_result r;
    do {
        send_control(SP_LINK_DOWN, 0, 0);
        r = sp_wait(SP_LINK_DOWN, cm_now() + g_frame_time + 500);
        if (r == CM_E_NOT_CONNECTED) {
            r = CM_OK;
        }
    } while (r != CM_OK && !cm_passed(deadline));
    // A link the peer never answered is still not down, and link_gone closes its port.
    if (g_state != SP_DOWN) {
        return link_gone();
    }
    // Frames never acknowledged are released with the link.
    sb_drain(&g_retransmit);
    g_outstanding = 0;
    return CM_OK;
}

cm_result sp_send(SessionBuffer* buffer) {
    CM_CHECK(buffer != nullptr && buffer->length >= 1 && buffer->length <= SB_PAYLOAD_SIZE);
    if (g_state != SP_UP) {
        return CM_E_NOT_CONNECTED;
    }
    // A full window is left for the caller to retry once acknowledgements arrive.
    if (g_outstanding >= sp_window()) {
        return CM_E_WINDOW_FULL;
    }
    // For example, base 15 with 2 outstanding gives sequence (15+2+1)&15 = 2.
    send_data_frame(buffer, static_cast<uint8_t>((g_send_base + g_outstanding + 1) & 0x0F));
    // The frame itself carries the acknowledgement, so nothing remains pending.
    g_pending_acks = 0;
    g_retransmit_deadline = cm_now() + g_frame_time + 1000;
    ++g_outstanding;
    sb_append(&g_retransmit, buffer);
    g_counters.bytes_sent += buffer->length;
    ++g_counters.frames_sent;
    return CM_OK;
}

cm_result sp_take_frame(const SpHeader& h, SessionBuffer* buffer, bool* handled) {
    *handled = false;
    cm_result r = CM_OK;
    switch (h.type) {
        case SP_DATA:
            // A data frame during linking is answered with LINK_DOWN and dropped, unhandled.
            if (g_state == SP_LINKING) {
                send_control(SP_LINK_DOWN, 0, 0);
                g_pending_acks = 0;
                sb_free(buffer);
                return CM_OK;
            }
            if (g_pending_acks == 0) {
                // The ack timer starts at the first unacknowledged frame, so a run of frames is
                // acknowledged within frame time plus 500 of its first.
                g_ack_deadline = cm_now() + g_frame_time + 500;
            }
            // The acknowledgement inside the frame is taken even when the frame itself is out of
            // sequence.
            r = handle_ack(h.ack);
            if (r != CM_OK) {
                sb_free(buffer);
                return r;
            }
            // For example, after sequence 15 only 0 is accepted. Anything else is re-acknowledged
            // so the peer's retransmission goes back, then freed.
            if (h.sequence != ((g_receive_sequence + 1) & 0x0F)) {
                send_ack_frame();
                g_pending_acks = 0;
                ++g_counters.out_of_sequence;
                if (line_kind() == CM_KIND_COM) {
                    port_purge();
                }
                sb_free(buffer);
                return CM_OK;
            }
            g_receive_sequence = h.sequence;
            ++g_pending_acks;
            // The calling side acknowledges each frame at once. The answering side waits for a
            // window's worth or for the ack timer in sp_wait.
            if (g_pending_acks >= sp_window() || calls()) {
                send_ack_frame();
                g_pending_acks = 0;
            }
            g_counters.bytes_received += h.length;
            ++g_counters.frames_received;
            s_deliver(buffer->channel, buffer);
            *handled = true;
            return CM_OK;
        case SP_LINK_UP:
        case SP_LINK_DOWN:
            // Link-up or link-down while up ends the link, and every wait then fails.
            if (g_state == SP_UP) {
                send_control(SP_LINK_DOWN, 0, 0);
                g_pending_acks = 0;
                link_gone();
                return CM_E_NOT_CONNECTED;
            }
            // The window is only lowered to the peer's offer, never raised. For example, 8 with an
            // offer of 4 becomes 4.
            if (h.type == SP_LINK_UP && h.ack != 0 && h.ack < sp_window()) {
                sp_window() = h.ack;
            }
            *handled = true;
            return CM_OK;
        case SP_ACK:
            if (g_state == SP_LINKING) {
                // During linking, only an ACK with sequence and ack 0 is handled. Any other ACK is
                // answered with LINK_DOWN.
                if (h.sequence != 0 || h.ack != 0) {
                    send_control(SP_LINK_DOWN, 0, 0);
                    return CM_OK;
                }
            } else {
                r = handle_ack(h.ack);
                if (r != CM_OK) {
                    return r;
                }
            }
            *handled = true;
            return CM_OK;
        // An unknown type is left unhandled. Frames from receive_frame never reach here, since
        // sp_parse_header passes only the four types.
        default: return CM_OK;
    }
}

void sp_start_without_line(SpState state) {
    reset_link();
    g_state = state;
    g_frame_time = state == SP_UP ? sp_frame_time_for(line_kind(), sp_line()->speed, calls()) : 0;
    g_counters = SpCounters{};
    g_bad_latch = false;
}

cm_result sp_wait(uint8_t wanted, uint32_t deadline) {
    // Each pass reads until the earliest of the caller's deadline, the retransmit timer (with
    // frames outstanding) and the ack timer (with acks pending). A due ack is sent after the pass.
    // A data frame satisfies a wait for SP_ACK, since it carries an acknowledgement, and a LINK_UP
    // satisfies a wait for SP_LINK_DOWN.
    for (;;) {
        // A down link ends every wait, including before the first read.
        if (g_state == SP_DOWN) {
            return CM_E_NOT_CONNECTED;
        }
        uint32_t until = deadline;
        if (g_outstanding > 0) {
            until = cm_earliest(until, g_retransmit_deadline);
        }
        if (g_pending_acks > 0) {
            until = cm_earliest(until, g_ack_deadline);
        }
        Frame frame{};
        bool handled = false;
        cm_result r = receive_frame(until, &frame);
        if (r == CM_E_TIMEOUT) {
            // A read that timed out first serves a due retransmission and ends the wait only once
            // the caller's deadline has passed.
            if (g_outstanding > 0 && cm_passed(g_retransmit_deadline)) {
                retransmit();
            } else if (cm_passed(deadline)) {
                return CM_E_TIMEOUT;
            }
        } else if (r != CM_OK) {
            return r;
        } else {
            r = sp_take_frame(frame.header, frame.buffer, &handled);
            if (r != CM_OK) {
                return r;
            }
            if (!handled) {
                continue;  // dropped: the next frame at once
            }
        }
        if (g_pending_acks > 0 && cm_passed(g_ack_deadline)) {
            send_ack_frame();
            g_pending_acks = 0;
        }
        if (handled && (frame.header.type == wanted || (frame.header.type == SP_DATA && wanted == SP_ACK) ||
                        (frame.header.type == SP_LINK_UP && wanted == SP_LINK_DOWN))) {
            return CM_OK;
        }
    }
}

SpState sp_state() { return g_state; }
uint32_t sp_frame_time() { return g_frame_time; }
const SpCounters& sp_counters() { return g_counters; }
uint8_t sp_outstanding() { return g_outstanding; }

}  // namespace flashpush
