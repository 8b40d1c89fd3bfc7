#include "bench/support/loopback_server.h"

#include <utility>

namespace bench {

namespace net = platform::net;

LoopbackServer::LoopbackServer(std::function<void(net::Socket&)> serve, std::uint16_t port) : serve_(std::move(serve)) {
    platform::Result<net::Socket> listener = net::listenTcp(port, net::BindAddress::Loopback);
    if (!listener) {
        failure_ = "cannot listen on port " + std::to_string(port) + ": " + listener.status().describe();
        return;
    }
    listener_ = std::move(*listener);
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    if (!thread_.joinable()) return;
    stop_ = true;
    // A connection of its own wakes the accept; it is kept until the thread has seen the stop.
    const net::Socket wake = net::connectTcp("127.0.0.1", port(), 1000).valueOr(net::Socket());
    thread_.join();
}

void LoopbackServer::run() {
    while (!stop_) {
        net::Socket connection = net::acceptTcp(listener_, -1).valueOr(net::Socket());
        if (!connection || stop_) continue;
        // Without the option the answers may wait for a delayed ACK, which the figures then show.
        platform::ignoreStatus(net::setNodelay(connection, true));
        serve_(connection);
    }
}

}  // namespace bench
