#include "target-servers/target_server.h"

#include <cerrno>

namespace target_servers {

namespace net = platform::net;

namespace {

// A console reset leaves a half-open connection behind; keep-alive probes end it so that
// the one-client server does not wait on it for ever.
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;

// Accept failures that concern one pending connection, not the listening socket: the
// next accept can succeed.
bool accept_failure_passes(int error) {
    switch (error) {
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENONET:
        case EOPNOTSUPP:
        case EAGAIN: return true;
        default: return false;
    }
}

}  // namespace

size_t receive_exactly(const net::Socket& connection, void* buffer, size_t length) {
    size_t received = 0;
    // The count tells the caller all it needs: fewer bytes than asked is the failure.
    platform::ignoreStatus(net::recvAll(connection, buffer, length, -1, &received));
    return received;
}

void serve_connection(const net::Socket& connection, MessageHandler& handler, const ServerStreams& streams) {
    uint8_t header[kMaxHeaderSize];
    const size_t header_size = handler.header_size() <= kMaxHeaderSize ? handler.header_size() : kMaxHeaderSize;
    for (;;) {
        // The magic is read byte by byte; any mismatch drops the connection (there is no
        // resynchronisation inside a connection).
        for (uint8_t expected : kTargetMessageMagic) {
            uint8_t byte = 0;
            if (receive_exactly(connection, &byte, 1) != 1 || byte != expected) {
                return;
            }
        }
        if (receive_exactly(connection, header, header_size) != header_size) {
            std::fprintf(streams.err, "Failed to read header; looking for next message\n");
            std::fflush(streams.err);
            continue;
        }
        if (!handler.handle(header, connection)) {
            return;
        }
    }
}

int serve_connections(const net::Socket& listener, MessageHandler& handler, const ServerStreams& streams,
                      unsigned max_connections) {
    for (unsigned served = 0; max_connections == 0 || served < max_connections;) {
        platform::Result<net::Socket> accepted = net::acceptTcp(listener, -1);
        if (!accepted) {
            const int error = accepted.status().errorNumber();
            if (accept_failure_passes(error)) {
                continue;
            }
            std::fprintf(streams.err, "accept failed: %d\n", error);
            std::fflush(streams.err);
            return 1;
        }
        ++served;
        net::Socket connection = std::move(*accepted);
        // Without keep-alive a peer that vanishes unseen holds the server longer; it serves the same.
        platform::ignoreStatus(
            net::setKeepalive(connection, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes));
        serve_connection(connection, handler, streams);
        // The connection is given up whatever the two report; the next one is served all the same.
        platform::ignoreStatus(net::shutdownSocket(connection, net::Direction::Both));
        platform::ignoreStatus(net::drainAndClose(connection));
        std::fprintf(streams.out, "--- connection dropped, restarting ---\n");
        std::fflush(streams.out);
    }
    return 0;
}

int run_server(uint16_t port, MessageHandler& handler, const ServerStreams& streams) {
    const platform::Result<net::Socket> listener = net::listenTcp(port, net::BindAddress::Any, 5);
    if (!listener) {
        const net::ListenStep step = net::listenStepOf(listener.status());
        const char* what = step == net::ListenStep::Socket ? "socket"
                           : step == net::ListenStep::Bind ? "bind"
                                                           : "listen";
        std::fprintf(streams.err, "%s failed: %d\n", what, listener.status().errorNumber());
        std::fflush(streams.err);
        return 1;
    }
    return serve_connections(*listener, handler, streams, 0);
}

}  // namespace target_servers
