// The shared part of the target I/O servers: listening, the one-client-at-a-time accept
// loop, and the message scan of a connection (magic, fixed header, handler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/net/socket.h"

namespace target_servers {

// The four bytes that begin every message from the console.
inline constexpr uint8_t kTargetMessageMagic[4] = {0x89, 0xAB, 0xCD, 0xEF};

// Largest header after the magic (the file message's 32 + 4 + 4 bytes).
inline constexpr size_t kMaxHeaderSize = 40;

// Reads exactly length bytes unless the peer closes or the read fails first; returns the
// count that arrived.
size_t receive_exactly(const platform::net::Socket& connection, void* buffer, size_t length);

// What one server does with a message once its magic and header have been read.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // Bytes of header that follow the magic (at most kMaxHeaderSize).
    virtual size_t header_size() const = 0;
    // Handles one message; the data after the header are still on the connection. False
    // drops the connection.
    virtual bool handle(const uint8_t* header, const platform::net::Socket& connection) = 0;
};

// Where a server's texts go.
struct ServerStreams {
    std::FILE* out;
    std::FILE* err;
};

// Serves the messages of one connection until it drops.
void serve_connection(const platform::net::Socket& connection, MessageHandler& handler, const ServerStreams& streams);

// Accepts and serves connections one at a time on a listening socket; after each drop it
// shuts the connection down, closes it and prints the restart line. Returns 0 after
// max_connections connections (0: never), or 1 after "accept failed: %d\n" when accept
// fails for a reason that will not pass (transient network failures are retried).
int serve_connections(const platform::net::Socket& listener, MessageHandler& handler, const ServerStreams& streams,
                      unsigned max_connections = 0);

// The whole server of a program: listens on every local address at port (backlog 5) and
// serves for ever. Returns 1 after "socket failed: %d\n", "bind failed: %d\n",
// "listen failed: %d\n" or "accept failed: %d\n".
int run_server(uint16_t port, MessageHandler& handler, const ServerStreams& streams);

}  // namespace target_servers
