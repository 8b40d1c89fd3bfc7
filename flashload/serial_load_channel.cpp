/*
 * Drives a target over a raw serial port: open sets the line and opens the port, autobaud writes
 * until the target answers 'a', and the LoadChannel calls then write fields and data straight to
 * the port and read one-byte answers against a deadline of cm_now() plus the time-out.
 */
#include "flashload/serial_load_channel.h"

#include <cerrno>

#include "flashload/cm_port.h"
#include "flashload/cm_ticks.h"
#include "platform/bytes/big_endian.h"

namespace flashpush {

bool SerialLoadChannel::open(const std::string& device, uint32_t rate) {
    // The settings get a pointer into the member, whose text lives as long as the channel rather
    // than the call.
    device_ = device;
    SessionParams params{0, CM_KIND_COM, device_.c_str(), rate};
    sp_set_line(&params);
    open_ = port_open() == CM_OK;
    return open_;
}

bool SerialLoadChannel::autobaud() {
    port_purge();
    for (;;) {
        errno = 0;
        if (port_write("abc", 3) != CM_OK) {
            print_call_failure(streams_.err, "autobaud write failed", errno);
            return false;
        }
        uint8_t byte = 0;
        size_t got = 0;
        errno = 0;
        if (port_read(&byte, 1, &got, cm_now() + 200) != CM_OK) {
            print_call_failure(streams_.err, "autobaud read failed", errno);
            return false;
        }
        // A read that ends with no byte, or with a byte other than 'a', loops to another write;
        // only a port error stops the loop.
        if (got == 1 && byte == 'a') {
            return true;
        }
    }
}

bool SerialLoadChannel::write_field(uint32_t value, int bytes, const char* failed) {
    uint8_t p[4];
    // Keeps the low `bytes` bytes of value, most significant first: write16 of 0x1234 sends 0x12
    // then 0x34.
    platform::bigendian::store(p, value, static_cast<size_t>(bytes));
    if (port_write(p, static_cast<size_t>(bytes)) != CM_OK) {
        std::fprintf(streams_.err, "%s\n", failed);
        return false;
    }
    return true;
}

bool SerialLoadChannel::write32(uint32_t value, bool) { return write_field(value, 4, "write32 failed"); }

bool SerialLoadChannel::write16(uint16_t value, bool) { return write_field(value, 2, "write16 failed"); }

bool SerialLoadChannel::read_response(uint32_t timeout_ms, uint8_t* byte) {
    size_t got = 0;
    if (port_read(byte, 1, &got, cm_now() + timeout_ms) != CM_OK) {
        return false;
    }
    return got == 1;
}

LoadChannel::DataResult SerialLoadChannel::send_data(const uint8_t* data, size_t length) {
    return port_write(data, length) == CM_OK ? DataResult::Sent : DataResult::Failed;
}

// open_ makes a second close, or one after a failed open, do nothing.
void SerialLoadChannel::close() {
    if (open_) {
        port_close();
        open_ = false;
    }
}

}  // namespace flashpush
