// A stand-in server of a benchmark on a loopback port, in a thread of its own: it serves one
// connection at a time with the handler until it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/socket.h"

namespace bench {

class LoopbackServer {
public:
    // Listens on `port` (0: one the system picks); serve(connection) runs for each connection.
    explicit LoopbackServer(std::function<void(platform::net::Socket&)> serve, std::uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "" when it listens, else why it cannot.
    const std::string& failure() const { return failure_; }
    std::uint16_t port() const { return platform::net::localPort(listener_); }

private:
    void run();

    std::function<void(platform::net::Socket&)> serve_;
    platform::net::Socket listener_;
    std::string failure_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bench
