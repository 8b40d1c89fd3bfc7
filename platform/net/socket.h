// TCP sockets over IPv4 for the kit's clients and servers.
//
// What every function here promises:
//  - no SIGPIPE is ever raised (sends use MSG_NOSIGNAL);
//  - EINTR is retried inside, never reported;
//  - a time-out is in milliseconds; -1 waits without limit, 0 does not wait at all;
//    a time-out bounds the whole call, not each system call inside it;
//  - ports are parameters (0 asks the system for an ephemeral port when listening);
//  - on a Failed result errno holds the cause.
// "No socket" is -1; descriptor 0 is a valid socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// Outcome of a socket operation.
enum class Status {
    Ok,           // done
    Closed,       // the peer ended the stream in order (a read returned 0)
    TimedOut,     // the time-out passed first
    WouldBlock,   // nothing could be done at once (time-out 0)
    HostUnknown,  // the host name neither resolves nor is a dotted address
    Failed,       // any other failure; errno says why
};

// An owned socket descriptor (move-only). The destructor closes it plainly; use
// drain_and_close() where the last bytes sent must not be destroyed by a reset.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release();            // gives up ownership, returns the descriptor
    void reset(int fd = -1);  // closes the current descriptor, takes fd

private:
    int fd_ = -1;
};

// Where a listening socket is bound.
enum class BindAddress { Loopback, Any };  // 127.0.0.1, or every local IPv4 address

// Resolves host (a name or a dotted IPv4 address) to an IPv4 address in network order.
Status resolve_ipv4(const std::string& host, uint32_t* address_out);

// Connects to host:port. The connect is non-blocking underneath: the call waits at most
// timeout_ms for it and reads SO_ERROR before treating the socket as connected. The
// returned socket is in blocking mode. On failure the socket is invalid and *status (if
// given) says why: HostUnknown, TimedOut or Failed.
Socket connect_tcp(const std::string& host, uint16_t port, int timeout_ms, Status* status = nullptr);

// Two-step connect for callers that keep a pending connect between calls.
// start_connect makes a non-blocking socket and starts the connect: *status is Ok when it
// completed at once, WouldBlock while pending (the socket is returned either way), else
// the socket is invalid and *status is HostUnknown or Failed. The socket stays
// non-blocking; set_blocking() turns that off.
Socket start_connect(uint32_t address_network_order, uint16_t port, Status* status);
// Waits for a pending connect: Ok (connected), TimedOut (still pending), Failed (the
// connect failed: errno holds the SO_ERROR value).
Status wait_connected(const Socket& socket, int timeout_ms);

// The step of listen_tcp that failed.
enum class ListenStep { None, Socket, Bind, Listen };

// Listens on port (0: ephemeral) with SO_REUSEADDR. Invalid socket on failure (errno), and
// *failed_step (if given) names the step.
Socket listen_tcp(uint16_t port, BindAddress where = BindAddress::Loopback, int backlog = 1,
                  ListenStep* failed_step = nullptr);

// The local port a socket is bound to (the ephemeral port of listen_tcp(0)); 0 on failure.
uint16_t local_port(const Socket& socket);

// Accepts one connection, waiting at most timeout_ms. Invalid socket on failure, with
// *status TimedOut or Failed (errno: ECONNABORTED and the like are the caller's to judge;
// EINTR is retried here).
Socket accept_tcp(const Socket& listener, int timeout_ms = -1, Status* status = nullptr);

// Socket options. Each returns false on failure (errno).
bool set_nodelay(const Socket& socket, bool on = true);
// Keep-alive with the given idle time before the first probe, the probe interval (both
// seconds) and the number of unanswered probes that drop the connection.
bool set_keepalive(const Socket& socket, int idle_seconds = 60, int interval_seconds = 10, int probes = 5);
bool set_linger(const Socket& socket, bool on, int seconds);
bool set_blocking(const Socket& socket, bool blocking);
bool set_receive_buffer(const Socket& socket, int bytes);

// Sends all length bytes, looping over short sends; never blocks past timeout_ms in total.
// *sent (if given) gets the count that went out even on failure. Failed with errno EPIPE or
// ECONNRESET when the peer has gone.
Status send_all(const Socket& socket, const void* data, size_t length, int timeout_ms = -1, size_t* sent = nullptr);

// One send of at most length bytes, without waiting (MSG_DONTWAIT): Ok with *sent > 0,
// WouldBlock when the buffer is full, Failed otherwise.
Status send_some(const Socket& socket, const void* data, size_t length, size_t* sent);

// One receive of at most length bytes, waiting at most timeout_ms for data: Ok with
// *received > 0, Closed, TimedOut or Failed.
Status recv_some(const Socket& socket, void* buffer, size_t length, size_t* received, int timeout_ms = -1);

// Receives exactly length bytes (timeout_ms bounds the whole call). *received (if given)
// gets the count that arrived even on failure; Closed when the peer ended the stream first.
Status recv_all(const Socket& socket, void* buffer, size_t length, int timeout_ms = -1, size_t* received = nullptr);

// Waits until the socket is readable; a hang-up or error counts as readable, so the next
// read sees it. Ok, TimedOut or Failed.
Status wait_readable(const Socket& socket, int timeout_ms);
Status wait_writable(const Socket& socket, int timeout_ms);

// Waits until any of the descriptors is readable (hang-up counts). ready[i] is set to
// true for each readable one (ready is resized to fds.size()). Ok, TimedOut or Failed.
// A descriptor of -1 is skipped.
Status wait_readable_any(const std::vector<int>& fds, int timeout_ms, std::vector<bool>* ready);

// Reads and discards the input that is pending, without blocking, but at most limit bytes,
// so that a peer that keeps sending cannot hold the caller. Returns the byte count.
inline constexpr size_t kDrainLimit = 1024 * 1024;
size_t drain_input(const Socket& socket, size_t limit = kDrainLimit);

// Ends one or both directions of a connection.
enum class Direction { Receive, Send, Both };
bool shutdown_socket(const Socket& socket, Direction which);

// Drains pending input without blocking (at most kDrainLimit bytes), then closes, so that unread input does not make
// the system reset the connection and destroy the last bytes sent. The socket becomes
// invalid. Returns false when close reported a failure.
bool drain_and_close(Socket& socket);

}  // namespace platform::net
