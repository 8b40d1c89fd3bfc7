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
// The bound of a blocking receive last set on the channel's socket (0: none set yet).
int g_receive_bound[CM_CHANNELS];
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
    g_receive_bound[channel] = 0;
}

// A connected socket receives with blocking reads bounded by the waiting slices; its sends never
// wait (they are tried at once, and a full buffer is waited for with a bound).
void connected(uint8_t channel) {
    platform::ignoreStatus(net::setNodelay(g_socket[channel]));  // small frames go out at once
    platform::ignoreStatus(net::setBlocking(g_socket[channel], true));
    g_receive_bound[channel] = 0;
    g_connected[channel] = true;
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

int tcp_descriptor(uint8_t channel) { return channel < CM_CHANNELS ? g_socket[channel].fd() : -1; }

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
    const platform::Result<uint32_t> address = net::resolveIpv4(g_host);
    if (!address) {
        return CM_E_HOST_UNKNOWN;
    }
    platform::Result<net::StartedConnect> started = net::startConnect(*address, g_port);
    if (!started) {
        return started.status().errorNumber() == EAFNOSUPPORT ? CM_E_NO_WINSOCK : CM_E_OPEN_FAILED;
    }
    // It only tunes the socket: without it the close lingers less, and the stream is the same.
    platform::ignoreStatus(net::setLinger(started->socket, true, kLingerSeconds));
    *channel = n;
    g_socket[n] = std::move(started->socket);
    if (started->connected) {
        connected(n);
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
    const platform::Status status = net::waitConnected(g_socket[channel], wait_ms);
    if (status.code() == platform::StatusCode::TimedOut) {
        return CM_E_CONNECT_TIMEOUT;  // the connect stays pending
    }
    if (!status) {
        // The connect itself failed (refused, unreachable): nothing is pending any more.
        forget(channel);
        return CM_E_OPEN_FAILED;
    }
    connected(channel);
    return CM_OK;
}

cm_result tcp_close(uint8_t channel) {
    CM_CHECK(channel < CM_CHANNELS);
    cm_result result = CM_OK;
    if (g_socket[channel].valid()) {
        // Only the shutdown and the close decide the result.
        platform::ignoreStatus(net::setBlocking(g_socket[channel], true));
        // Unread input would make the close reset the connection and destroy the last
        // bytes sent: drain it first.
        net::drainInput(g_socket[channel]);
        if (g_connected[channel] && !net::shutdownSocket(g_socket[channel], net::Direction::Receive)) {
            result = CM_E_CLOSE_FAILED;
        }
        if (!net::drainAndClose(g_socket[channel])) {
            result = CM_E_CLOSE_FAILED;
        }
    }
    forget(channel);
    return result;
}

cm_result tcp_send(uint8_t channel, SessionBuffer* buffer, uint32_t timeout, bool more) {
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
        // The send is tried at once: a socket whose buffer has room takes the bytes now, and only
        // a full one is waited for.
        const platform::Result<size_t> sent = net::sendSome(socket, buffer->payload + done, buffer->length - done,
                                                            more ? net::Follow::More : net::Follow::Last);
        if (sent) {
            done += *sent;
            continue;
        }
        if (sent.code() != platform::StatusCode::WouldBlock) {
            result = send_failure(sent.status().errorNumber());
            break;
        }
        int slice = 1000;
        if (!endless) {
            uint32_t left = cm_left(deadline);
            slice = left < 1000 ? static_cast<int>(left) : 1000;
        }
        const platform::Status ready = net::waitWritable(socket, slice);
        if (ready.code() == platform::StatusCode::TimedOut) {
            if (!endless && cm_passed(deadline)) {
                result = CM_E_SEND_TIMEOUT;
                break;
            }
            cm_idle();
            continue;
        }
        if (!ready) {
            result = CM_E_NOT_CONNECTED;
            break;
        }
    }
    sb_free(buffer);
    return result;
}

cm_result tcp_poll(uint8_t channel, uint32_t* ready) {
    CM_CHECK(channel < CM_CHANNELS && ready != nullptr);
    *ready = 0;
    const platform::Status s = net::waitReadable(g_socket[channel], 0);
    if (s.code() == platform::StatusCode::Failed) {
        return CM_E_NOT_CONNECTED;
    }
    *ready = s.ok() ? 1 : 0;
    return CM_OK;
}

cm_result tcp_recv(uint8_t channel, SessionBuffer** buffer, uint32_t timeout) {
    CM_CHECK(channel < CM_CHANNELS && buffer != nullptr);
    *buffer = nullptr;
    const net::Socket& socket = g_socket[channel];
    uint32_t rest = timeout;
    for (;;) {
        Slice slice = slice_of(rest);
        SessionBuffer* taken = sb_alloc(false);
        platform::Result<size_t> got = platform::Status(platform::StatusCode::TimedOut);
        if (taken != nullptr && slice.slice_ms > 0 && g_connected[channel]) {
            // One blocking read bounded by the slice: it returns when the bytes come.
            if (g_receive_bound[channel] != slice.slice_ms) {
                if (!net::setReceiveTimeout(socket, slice.slice_ms)) {
                    sb_free(taken);
                    return CM_E_NOT_CONNECTED;
                }
                g_receive_bound[channel] = slice.slice_ms;
            }
            got = net::recvBlocking(socket, taken->payload, SB_PAYLOAD_SIZE);
        } else {
            // No wait at all, no buffer to read into, or no connection to bound: the socket is
            // watched first, and read once it is readable.
            if (taken != nullptr) {
                sb_free(taken);
                taken = nullptr;
            }
            const platform::Status s = net::waitReadable(socket, slice.slice_ms);
            if (s.code() == platform::StatusCode::Failed) {
                return CM_E_NOT_CONNECTED;
            }
            if (s.ok()) {
                taken = sb_alloc(false);
                if (taken == nullptr) {
                    return CM_E_NO_BUFFER;
                }
                got = net::recvSome(socket, taken->payload, SB_PAYLOAD_SIZE, 0);
            }
        }
        if (got.code() == platform::StatusCode::TimedOut) {
            if (taken != nullptr) sb_free(taken);
            if (slice.rest == 0) {
                return CM_E_TIMEOUT;
            }
            cm_idle();
            rest = slice.rest;
            continue;
        }
        if (!got || *got == 0 || taken == nullptr) {
            if (taken != nullptr) sb_free(taken);
            return CM_E_NOT_CONNECTED;
        }
        taken->length = static_cast<uint32_t>(*got);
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
        const platform::Result<std::vector<bool>> ready = net::waitReadableAny(fds, slice.slice_ms);
        if (ready.code() == platform::StatusCode::Failed) {
            return CM_E_NOT_CONNECTED;
        }
        if (ready) {
            for (uint8_t i = 0; i < CM_CHANNELS; ++i) {
                if ((*ready)[i]) {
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
