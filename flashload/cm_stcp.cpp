#include "flashload/cm_stcp.h"

#include <cerrno>
#include <string>
#include <vector>

#include "flashload/cm_check.h"
#include "flashload/cm_idle.h"
#include "flashload/cm_ticks.h"
#include "platform/net/socket.h"

namespace flashpush {

namespace net = platform::net;

namespace {

net::Socket g_socket[CM_CHANNELS];
bool g_connected[CM_CHANNELS];
std::string g_host;
uint16_t g_port = 0;

constexpr int kLingerSeconds = 10;

// Waiting slices: a time-out of 1000 ms or more (or none) waits in slices of one second,
// the rest being the time-out minus 1000 (none stays none); a shorter one waits one slice
// of its own length with no rest.
struct Slice {
    int slice_ms;
    uint32_t rest;
};

Slice slice_of(uint32_t timeout) {
    if (timeout == CM_NO_TIMEOUT) {
        return {1000, CM_NO_TIMEOUT};
    }
    if (timeout >= 1000) {
        return {1000, timeout - 1000};
    }
    return {static_cast<int>(timeout), 0};
}

void forget(uint8_t channel) {
    g_socket[channel].reset();
    g_connected[channel] = false;
}

cm_result send_failure(int error) {
    switch (error) {
        case EAGAIN: return CM_E_WOULD_BLOCK;
        case EPIPE:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN: return CM_E_NOT_CONNECTED;
        default: return CM_E_WRITE_FAILED;
    }
}

}  // namespace

bool tcp_has_socket(uint8_t channel) { return channel < CM_CHANNELS && g_socket[channel].valid(); }

cm_result tcp_open(uint8_t* channel, const SessionParams* params, uint32_t timeout) {
    CM_CHECK(channel != nullptr && params != nullptr && params->name != nullptr);
    g_host = params->name;
    g_port = static_cast<uint16_t>(params->speed);
    uint8_t n = 0;
    while (n < CM_CHANNELS && g_connected[n]) {
        ++n;
    }
    CM_CHECK(n < CM_CHANNELS);
    // A connect of this channel that never completed: start afresh.
    if (g_socket[n].valid()) {
        for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
            if (g_socket[i].valid()) {
                forget(i);
            }
        }
    }
    uint32_t address = 0;
    if (net::resolve_ipv4(g_host, &address) != net::Status::Ok) {
        return CM_E_HOST_UNKNOWN;
    }
    net::Status status = net::Status::Failed;
    net::Socket socket = net::start_connect(address, g_port, &status);
    if (!socket.valid()) {
        return errno == EAFNOSUPPORT ? CM_E_NO_WINSOCK : CM_E_OPEN_FAILED;
    }
    net::set_linger(socket, true, kLingerSeconds);
    net::set_nodelay(socket);
    *channel = n;
    g_socket[n] = std::move(socket);
    if (status == net::Status::Ok) {
        g_connected[n] = true;
        return CM_OK;
    }
    return tcp_wait_connect(n, timeout);
}

cm_result tcp_wait_connect(uint8_t channel, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS);
    if (!g_socket[channel].valid()) {
        return CM_E_NOT_CONNECTED;
    }
    if (g_connected[channel]) {
        return CM_OK;
    }
    int wait_ms = timeout == CM_NO_TIMEOUT ? -1 : static_cast<int>(timeout > 0x7FFFFFFF ? 0x7FFFFFFF : timeout);
    net::Status status = net::wait_connected(g_socket[channel], wait_ms);
    if (status == net::Status::TimedOut) {
        return CM_E_CONNECT_TIMEOUT;  // the connect stays pending
    }
    if (status != net::Status::Ok) {
        // The connect itself failed (refused, unreachable): nothing is pending any more.
        forget(channel);
        return CM_E_OPEN_FAILED;
    }
    net::set_nodelay(g_socket[channel]);
    g_connected[channel] = true;
    return CM_OK;
}

cm_result tcp_close(uint8_t channel) {
    CM_CHECK(channel < CM_CHANNELS);
    cm_result result = CM_OK;
    if (g_socket[channel].valid()) {
        net::set_blocking(g_socket[channel], true);
        // Unread input would make the close reset the connection and destroy the last
        // bytes sent: drain it first.
        net::drain_input(g_socket[channel]);
        if (g_connected[channel] && !net::shutdown_socket(g_socket[channel], net::Direction::Receive)) {
            result = CM_E_CLOSE_FAILED;
        }
        if (!net::drain_and_close(g_socket[channel])) {
            result = CM_E_CLOSE_FAILED;
        }
    }
    forget(channel);
    return result;
}

cm_result tcp_send(uint8_t channel, SessionBuffer* buffer, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    const net::Socket& socket = g_socket[channel];
    if (!socket.valid() || !g_connected[channel]) {
        sb_free(buffer);
        return CM_E_NOT_CONNECTED;
    }
    // The whole send is bounded by its time-out: it never blocks past it.
    const bool endless = timeout == CM_NO_TIMEOUT;
    const uint32_t deadline = cm_now() + (endless ? 0 : timeout);
    size_t done = 0;
    cm_result result = CM_OK;
    while (done < buffer->length) {
        int slice = 1000;
        if (!endless) {
            uint32_t left = cm_left(deadline);
            slice = left < 1000 ? static_cast<int>(left) : 1000;
        }
        net::Status ready = net::wait_writable(socket, slice);
        if (ready == net::Status::TimedOut) {
            if (!endless && cm_passed(deadline)) {
                result = CM_E_SEND_TIMEOUT;
                break;
            }
            cm_idle();
            continue;
        }
        if (ready != net::Status::Ok) {
            result = CM_E_NOT_CONNECTED;
            break;
        }
        size_t sent = 0;
        net::Status s = net::send_some(socket, buffer->payload + done, buffer->length - done, &sent);
        if (s == net::Status::WouldBlock) {
            continue;
        }
        if (s != net::Status::Ok) {
            result = send_failure(errno);
            break;
        }
        done += sent;
    }
    sb_free(buffer);
    return result;
}

cm_result tcp_poll(uint8_t channel, uint32_t* ready) {
    CM_CHECK(channel < CM_CHANNELS && ready != nullptr);
    *ready = 0;
    net::Status s = net::wait_readable(g_socket[channel], 0);
    if (s == net::Status::Failed) {
        return CM_E_NOT_CONNECTED;
    }
    *ready = s == net::Status::Ok ? 1 : 0;
    return CM_OK;
}

cm_result tcp_recv(uint8_t channel, SessionBuffer** buffer, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    *buffer = nullptr;
    const net::Socket& socket = g_socket[channel];
    uint32_t rest = timeout;
    for (;;) {
        Slice slice = slice_of(rest);
        net::Status s = net::wait_readable(socket, slice.slice_ms);
        if (s == net::Status::Failed) {
            return CM_E_NOT_CONNECTED;
        }
        if (s == net::Status::TimedOut) {
            if (slice.rest == 0) {
                return CM_E_TIMEOUT;
            }
            cm_idle();
            rest = slice.rest;
            continue;
        }
        SessionBuffer* taken = sb_alloc(false);
        if (taken == nullptr) {
            return CM_E_NO_BUFFER;
        }
        size_t got = 0;
        net::Status r = net::recv_some(socket, taken->payload, SB_PAYLOAD_SIZE, &got, 0);
        if (r == net::Status::TimedOut) {
            // Readable, yet nothing came after all: wait again.
            sb_free(taken);
            continue;
        }
        if (r != net::Status::Ok || got == 0) {
            sb_free(taken);
            return CM_E_NOT_CONNECTED;
        }
        taken->length = static_cast<uint32_t>(got);
        taken->channel = channel;
        *buffer = taken;
        return CM_OK;
    }
}

cm_result tcp_wait_any(uint16_t* mask, uint32_t timeout) {
    CM_CHECK(mask != nullptr);
    *mask = 0;
    std::vector<int> fds(CM_CHANNELS);
    for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
        fds[i] = g_socket[i].fd();
    }
    uint32_t rest = timeout;
    for (;;) {
        Slice slice = slice_of(rest);
        std::vector<bool> ready;
        net::Status s = net::wait_readable_any(fds, slice.slice_ms, &ready);
        if (s == net::Status::Failed) {
            return CM_E_NOT_CONNECTED;
        }
        if (s == net::Status::Ok) {
            for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
                if (ready[i]) {
                    *mask = static_cast<uint16_t>(*mask | (1u << i));
                }
            }
            return CM_OK;
        }
        cm_idle();
        if (slice.rest == 0) {
            return CM_OK;
        }
        rest = slice.rest;
    }
}

}  // namespace flashpush
