// A stand-in for a program on the development console that talks to the target I/O
// servers: builds their messages and sends them over TCP.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/net/socket.h"

namespace fake_console {

using Bytes = std::vector<uint8_t>;

// The 4 magic bytes.
Bytes magic();

// A file message header (magic, name field, length, append flag) for a name of at most 32
// bytes; the name field is zero-padded (a 32-byte name has no zero byte).
Bytes file_header(const std::string& name, uint32_t length, uint32_t append);
// A whole file message with its data (the length is the data's).
Bytes file_message(const std::string& name, const Bytes& data, uint32_t append);

// A text message header with the given length, and a whole text message.
Bytes text_header(uint32_t length);
Bytes text_message(const std::string& text);

// The parts one after the other (several messages sent on one connection).
Bytes concat(std::initializer_list<Bytes> parts);

// One connection to a server on 127.0.0.1.
class ConsoleClient {
public:
    // Connects (within a few seconds); false on failure.
    bool connect(uint16_t port);
    // Sends all bytes; false on failure (e.g. the server dropped the connection).
    bool send(const Bytes& bytes);
    bool send(const void* data, size_t length);
    // Ends the sending side and waits until the server closes its side, so that the
    // server has handled everything sent. False if that does not happen in time.
    bool finish(int timeout_ms = 10000);
    // Waits until the server drops the connection (reads until end of stream).
    bool wait_dropped(int timeout_ms = 10000);
    void close();

private:
    platform::net::Socket socket_;
};

}  // namespace fake_console
