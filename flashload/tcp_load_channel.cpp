/*
 * Drives a target over a session of the communications library: each header field travels in its
 * own library buffer, sent with s_send_more while more fields follow and s_send for the last; data
 * goes out in payload-sized pieces, and an answer counts only as a one-byte message.
 */
#include "flashload/tcp_load_channel.h"

#include <cstring>

#include "flashload/cm_s.h"
#include "platform/bytes/big_endian.h"

namespace flashpush {

bool TcpLoadChannel::open(const std::string& host, uint16_t port) {
    SessionParams params{0, CM_KIND_TCP, host.c_str(), port};
    open_ = s_open(&channel_, &params, CM_NO_TIMEOUT) == CM_OK;
    return open_;
}

bool TcpLoadChannel::write_field(uint32_t value, int bytes, bool followed, const char* no_buffer, const char* failed) {
    void* payload = nullptr;
    if (s_allocbuf(&payload, nullptr) != CM_OK) {
        std::fprintf(streams_.err, "%s\n", no_buffer);
        return false;
    }
    platform::bigendian::store(static_cast<uint8_t*>(payload), value, static_cast<size_t>(bytes));
    const auto length = static_cast<uint32_t>(bytes);
    if ((followed ? s_send_more(channel_, payload, length) : s_send(channel_, payload, length)) != CM_OK) {
        std::fprintf(streams_.err, "%s\n", failed);
        return false;
    }
    return true;
}

bool TcpLoadChannel::write32(uint32_t value, bool followed) {
    return write_field(value, 4, followed, "write32 failed", "write32 failed");
}

bool TcpLoadChannel::write16(uint16_t value, bool followed) {
    return write_field(value, 2, followed, "s_allocbuf failure in write16", "write16 failed");
}

bool TcpLoadChannel::read_response(uint32_t timeout_ms, uint8_t* byte) {
    void* payload = nullptr;
    uint32_t length = 0;
    if (s_recv(channel_, &payload, &length, timeout_ms) != CM_OK) {
        return false;
    }
    // A message of any other length reports no response; the received buffer is freed either way.
    bool single = length == 1;
    if (single) {
        *byte = static_cast<const uint8_t*>(payload)[0];
    }
    s_freebuf(payload);
    return single;
}

LoadChannel::DataResult TcpLoadChannel::send_data(const uint8_t* data, size_t length) {
    for (size_t done = 0; done < length;) {
        // Pieces hold at most SB_PAYLOAD_SIZE bytes: a length of 2 × SB_PAYLOAD_SIZE + 10 goes as
        // two full sends and one of 10 bytes.
        size_t piece = length - done < SB_PAYLOAD_SIZE ? length - done : SB_PAYLOAD_SIZE;
        void* payload = nullptr;
        while (s_allocbuf(&payload, nullptr) != CM_OK) {
            // Every buffer comes back once its send has ended; retry at once.
        }
        std::memcpy(payload, data + done, piece);
        // A piece that cannot go out within 5000 ms gives FailedWaitAnyway, so run_load still
        // waits for the target's answer; pieces already sent stay sent.
        if (s_send_timed(channel_, payload, static_cast<uint32_t>(piece), 5000) != CM_OK) {
            std::fprintf(streams_.err, "cannot send data\n");
            return DataResult::FailedWaitAnyway;
        }
        done += piece;
    }
    return DataResult::Sent;
}

// open_ makes a second close, or one after a failed open, do nothing.
void TcpLoadChannel::close() {
    if (open_) {
        s_close(channel_);
        open_ = false;
    }
}

}  // namespace flashpush
