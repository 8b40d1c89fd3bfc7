// The load channel over a TCP session of the communications library.
#pragma once

#include <string>

#include "flashload/load_channel.h"

namespace flashpush {

class TcpLoadChannel : public LoadChannel {
public:
    explicit TcpLoadChannel(const Streams& streams) : streams_(streams) {}
    // Opens the session to host:port without a time-out; false on failure.
    bool open(const std::string& host, uint16_t port);

    // A field that another follows is sent with s_send_more: the header's fields leave together.
    bool write32(uint32_t value, bool followed) override;
    bool write16(uint16_t value, bool followed) override;
    bool read_response(uint32_t timeout_ms, uint8_t* byte) override;
    DataResult send_data(const uint8_t* data, size_t length) override;
    uint32_t data_response_timeout_ms() const override { return 10000; }
    void close() override;

private:
    bool write_field(uint32_t value, int bytes, bool followed, const char* no_buffer, const char* failed);

    Streams streams_;
    uint8_t channel_ = 0;
    bool open_ = false;
};

}  // namespace flashpush
