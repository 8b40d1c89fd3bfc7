// A stand-in for the target device of the flash loader: it takes load blocks over a byte
// stream (a TCP connection or the master side of a pty), answers each header and each
// block's data as its script says, and records every byte it received.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/net/socket.h"

namespace fake_flash {

using Bytes = std::vector<uint8_t>;

// What the target answers to one header or one block's data.
struct Answer {
    enum Kind { Byte, TwoBytes, Close } kind = Byte;
    uint8_t value = 0x06;
};
inline Answer ack() { return {Answer::Byte, 0x06}; }
inline Answer nak() { return {Answer::Byte, 0x15}; }
inline Answer byte(uint8_t value) { return {Answer::Byte, value}; }
inline Answer ack_twice() { return {Answer::TwoBytes, 0x06}; }
inline Answer hang_up() { return {Answer::Close, 0}; }

struct BlockScript {
    Answer header = ack();
    Answer data = ack();
};

struct Session {
    Bytes received;           // every byte, in order
    bool terminated = false;  // the termination header arrived
    bool boot = false;        // its Length asked for a reboot
    unsigned blocks = 0;      // load headers seen (termination excluded)
};

// A byte stream the target reads and writes.
struct Stream {
    std::function<bool(uint8_t* data, size_t length)> read_exact;  // false at end or failure
    std::function<bool(const uint8_t* data, size_t length)> write;
    std::function<void()> close;
};

Stream socket_stream(platform::net::Socket& socket);
Stream fd_stream(int fd);

// Serial only: waits for the "abc" autobaud probe and answers 'a' (after ignoring the
// first `ignore` probes), then drops the probes the loader sent before the answer reached it,
// up to the first header (so a load whose first magic begins with "abc" cannot follow). False
// when the stream ends before the answer.
bool answer_autobaud(Stream& stream, unsigned ignore = 0);

// Serves one load: blocks answered by script (blocks past its end are acknowledged)
// until the termination header has arrived or the stream ends.
Session serve_load(Stream& stream, const std::vector<BlockScript>& script);

}  // namespace fake_flash
