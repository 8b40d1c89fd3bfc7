// How the load loop reaches the target: a TCP session or a raw serial line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace flashpush {

struct Streams {
    std::FILE* out;
    std::FILE* err;
};

// Prints a failure of calls made with errno cleared just before them: the text, ", errno = ", the
// value and a line end. The value is 0 when none of the calls set one (a malformed answer, a peer
// that closed the connection): one left from an earlier call would mislead.
void print_call_failure(std::FILE* err, const char* text, int error);

class LoadChannel {
public:
    virtual ~LoadChannel() = default;
    // Send one header field big-endian; false after printing the field's failure message. The
    // fields of one header follow each other at once: every field but the last is `followed`.
    virtual bool write32(uint32_t value, bool followed) = 0;
    virtual bool write16(uint16_t value, bool followed) = 0;
    // Waits for one response byte; false when none came as a single byte in time.
    virtual bool read_response(uint32_t timeout_ms, uint8_t* byte) = 0;

    enum class DataResult { Sent, FailedWaitAnyway, Failed };
    // Sends a block's data.
    virtual DataResult send_data(const uint8_t* data, size_t length) = 0;
    // How long the target may take to answer a block's data (it writes the flash meanwhile).
    virtual uint32_t data_response_timeout_ms() const = 0;
    // Closes the connection.
    virtual void close() = 0;
};

}  // namespace flashpush
