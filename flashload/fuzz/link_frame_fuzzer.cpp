// Fuzz target: a byte stream from the serial line cut into frames as the link's receiver does:
// a header that decodes, its payload, and a check value that matches make a frame, anything else
// costs one byte. Every accepted frame, built again from its decoded fields, gives its own bytes,
// and is then handed to the receive engine's frame step, which acts on the link as a wait does.
//
// Input: a set-up byte (bit 0: a COM line, whose check is a CRC, else a sum; bit 1: this side
// calls; bit 2: the link is up, else linking; bit 3: the check values are set right before the
// frames are cut, so that most frames are accepted; bit 7: a frame is sent after each frame that
// acknowledges; bits 4 to 6: frames sent and not yet acknowledged at the start), a byte whose
// value chooses the window (1 to 8), then the stream.
//
// Checked besides: no more frames outstanding than the window, and every pool buffer either free
// or held by the link for retransmission; all free once the link is reset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flashload/cm_port.h"
#include "flashload/cm_s.h"
#include "flashload/cm_sbuf.h"
#include "flashload/cm_sprot.h"
#include "platform/bytes/big_endian.h"

namespace {

using namespace flashpush;

void check(bool good) {
    if (!good) std::abort();
}

void checkPool() {
    check(sp_outstanding() <= sp_window());
    check(sb_free_count() + sp_outstanding() == SB_POOL_SIZE);
}

// One own data frame, when the link takes it.
void sendOne(uint8_t channel) {
    SessionBuffer* buffer = sb_alloc(true);
    if (buffer == nullptr) return;
    buffer->channel = channel;
    buffer->length = 1 + channel;
    std::memset(buffer->payload, channel, buffer->length);
    if (sp_send(buffer) != CM_OK) sb_free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint8_t setup = data[0];
    const uint16_t kind = (setup & 1) ? CM_KIND_COM : CM_KIND_TCP;
    const bool fixChecks = (setup & 8) != 0;
    const bool sendAfterAck = (setup & 0x80) != 0;
    std::vector<uint8_t> bytes(data + 2, data + size);

    const SessionParams line{static_cast<uint16_t>((setup & 2) ? 1 : 0), kind, "no-line", 38400};
    sp_set_line(&line);
    sp_window() = static_cast<uint8_t>(data[1] % 8 + 1);
    sp_start_without_line((setup & 4) ? SP_UP : SP_LINKING);
    for (unsigned i = 0; i < ((setup >> 4) & 7u); ++i) sendOne(static_cast<uint8_t>(i));
    checkPool();

    std::size_t at = 0;
    while (bytes.size() - at >= SP_HEADER_SIZE) {
        uint8_t* frame = bytes.data() + at;
        SpHeader header{};
        if (!sp_parse_header(frame, &header) || header.length > bytes.size() - at - SP_HEADER_SIZE) {
            ++at;
            continue;
        }
        const uint8_t* payload = header.length > 0 ? frame + SP_HEADER_SIZE : nullptr;
        if (fixChecks) {
            header.check = sp_check_value(frame, payload, header.length, kind);
            platform::bigendian::store16(frame + 5, header.check);
        }
        if (sp_check_value(frame, payload, header.length, kind) != header.check) {
            ++at;
            continue;
        }
        std::uint8_t rebuilt[SP_HEADER_SIZE];
        sp_build_header(rebuilt, header.type, header.channel, header.sequence, header.ack, payload, header.length,
                        kind);
        check(std::memcmp(rebuilt, frame, SP_HEADER_SIZE) == 0);
        SpHeader again{};
        check(sp_parse_header(rebuilt, &again) && std::memcmp(&again, &header, sizeof header) == 0);
        at += SP_HEADER_SIZE + header.length;

        // The receiver's pool rule: a data frame takes a buffer, never the last free one.
        SessionBuffer* buffer = nullptr;
        if (header.length > 0) {
            buffer = sb_alloc(false);
            if (buffer == nullptr) continue;
            buffer->channel = header.channel;
            buffer->length = header.length;
            std::memcpy(buffer->payload, payload, header.length);
        }
        const uint8_t before = sp_outstanding();
        bool handled = false;
        const cm_result r = sp_take_frame(header, buffer, &handled);
        if (r == CM_E_NOT_CONNECTED) check(sp_state() == SP_DOWN && sp_outstanding() == 0);
        if (r == CM_E_BAD_ACK) check(sp_outstanding() == before);
        check(r == CM_OK || r == CM_E_NOT_CONNECTED || r == CM_E_BAD_ACK);
        checkPool();
        if (sendAfterAck && sp_outstanding() < before) sendOne(header.channel);
        checkPool();
    }
    sp_start_without_line(SP_DOWN);
    check(sb_free_count() == SB_POOL_SIZE);
    return 0;
}
