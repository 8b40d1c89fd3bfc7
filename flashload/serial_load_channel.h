// The load channel over a raw serial line (no link framing), after autobaud.
#pragma once

#include <string>

#include "flashload/load_channel.h"

namespace flashpush {

class SerialLoadChannel : public LoadChannel {
public:
    explicit SerialLoadChannel(const Streams& streams) : streams_(streams) {}
    // Opens the device at the rate; false on failure.
    bool open(const std::string& device, uint32_t rate);
    // Writes "abc" until the target answers 'a'; false after a failed write or read.
    bool autobaud();

    // The line carries the bytes as they are written: a field that follows changes nothing.
    bool write32(uint32_t value, bool followed) override;
    bool write16(uint16_t value, bool followed) override;
    bool read_response(uint32_t timeout_ms, uint8_t* byte) override;
    DataResult send_data(const uint8_t* data, size_t length) override;
    uint32_t data_response_timeout_ms() const override { return 90000; }
    void close() override;

private:
    bool write_field(uint32_t value, int bytes, const char* failed);

    Streams streams_;
    std::string device_;
    bool open_ = false;
};

}  // namespace flashpush
