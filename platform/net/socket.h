// TCP sockets over IPv4 for the kit's clients and servers.
//
// What every function here promises:
//  - no SIGPIPE is ever raised (sends use MSG_NOSIGNAL);
//  - EINTR is retried inside, never reported;
//  - a time-out is in milliseconds; -1 waits without limit, 0 does not wait at all;
//    a time-out bounds the whole call, not each system call inside it;
//  - ports are parameters (0 asks the system for an ephemeral port when listening);
//  - a failure's Status is Closed (the peer ended the stream in order), TimedOut, WouldBlock
//    (nothing could be done at once, time-out 0), HostUnknown, or Failed with the errno.
// "No socket" is -1; descriptor 0 is a valid socket.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// An owned socket descriptor (move-only). The destructor closes it plainly; use
// drainAndClose() where the last bytes sent must not be destroyed by a reset.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    explicit Socket(UniqueFd fd) : fd_(std::move(fd)) {}

    int fd() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }
    explicit operator bool() const { return valid(); }
    int release() { return fd_.release(); }     // gives up ownership, returns the descriptor
    void reset(int fd = -1) { fd_.reset(fd); }  // closes the current descriptor, takes fd
    Status close() { return fd_.close(); }

private:
    UniqueFd fd_;
};

// Where a listening socket is bound.
enum class BindAddress { Loopback, Any };  // 127.0.0.1, or every local IPv4 address

// Resolves host (a name or a dotted IPv4 address) to an IPv4 address in network order.
Result<std::uint32_t> resolveIpv4(const std::string& host);

// Connects to host:port. The connect is non-blocking underneath: the call waits at most
// timeoutMs for it and reads SO_ERROR before treating the socket as connected. The socket comes
// back in blocking mode. Failures: HostUnknown, TimedOut or Failed.
Result<Socket> connectTcp(const std::string& host, std::uint16_t port, int timeoutMs);

// Two-step connect for callers that keep a pending connect between calls.
struct StartedConnect {
    Socket socket;           // non-blocking; setBlocking() turns that off
    bool connected = false;  // false while the connect is pending (waitConnected)
};
// Makes a non-blocking socket and starts the connect. Failed when no connect could be started.
Result<StartedConnect> startConnect(std::uint32_t addressNetworkOrder, std::uint16_t port);
// Waits for a pending connect: Ok (connected), TimedOut (still pending), Failed (the connect
// failed: the errno is the SO_ERROR value).
Status waitConnected(const Socket& socket, int timeoutMs);

// The step of listenTcp that failed.
enum class ListenStep { None, Socket, Bind, Listen };

// Listens on port (0: ephemeral) with SO_REUSEADDR. A failure's message names the step that
// failed ("socket", "bind" or "listen"; listenStepOf() reads it back).
Result<Socket> listenTcp(std::uint16_t port, BindAddress where = BindAddress::Loopback, int backlog = 1);
ListenStep listenStepOf(const Status& status);

// The local port a socket is bound to (the ephemeral port of listenTcp(0)); 0 when it has none.
std::uint16_t localPort(const Socket& socket);

// Accepts one connection, waiting at most timeoutMs: TimedOut or Failed (ECONNABORTED and the
// like are the caller's to judge).
Result<Socket> acceptTcp(const Socket& listener, int timeoutMs = -1);

// Socket options.
Status setNodelay(const Socket& socket, bool on = true);
// Keep-alive with the given idle time before the first probe, the probe interval (both
// seconds) and the number of unanswered probes that drop the connection.
Status setKeepalive(const Socket& socket, int idleSeconds = 60, int intervalSeconds = 10, int probes = 5);
Status setLinger(const Socket& socket, bool on, int seconds);
Status setBlocking(const Socket& socket, bool blocking);
Status setReceiveBuffer(const Socket& socket, int bytes);

// Sends all length bytes, looping over short sends; never blocks past timeoutMs in total.
// *sent (if given) gets the count that went out, also on failure. Failed with EPIPE or
// ECONNRESET when the peer has gone.
Status sendAll(const Socket& socket, const void* data, std::size_t length, int timeoutMs = -1,
               std::size_t* sent = nullptr);

// Whether more of the stream follows at once after a send: More lets the system hold the bytes
// back (MSG_MORE) until a send without it, so that pieces sent one after the other leave in one
// segment; the bytes on the stream are the same.
enum class Follow { Last, More };

// One send of at most length bytes, without waiting (MSG_DONTWAIT): the count sent (> 0 unless
// length is 0), WouldBlock when the buffer is full, Failed otherwise.
Result<std::size_t> sendSome(const Socket& socket, const void* data, std::size_t length, Follow follow = Follow::Last);

// One receive of at most length bytes, waiting at most timeoutMs for data: the count received
// (> 0 unless length is 0), Closed, TimedOut or Failed.
Result<std::size_t> recvSome(const Socket& socket, void* buffer, std::size_t length, int timeoutMs = -1);

// The bound of every blocking receive on the socket (SO_RCVTIMEO), in milliseconds; 0 or -1 for
// none.
Status setReceiveTimeout(const Socket& socket, int timeoutMs);
// One receive of at most length bytes on a socket in blocking mode, one call that waits for data
// as long as the socket's receive bound lets it: the count received (> 0 unless length is 0),
// Closed, TimedOut when the bound passed with nothing, or Failed.
Result<std::size_t> recvBlocking(const Socket& socket, void* buffer, std::size_t length);

// Receives exactly length bytes (timeoutMs bounds the whole call). *received (if given) gets the
// count that arrived, also on failure; Closed when the peer ended the stream first.
Status recvAll(const Socket& socket, void* buffer, std::size_t length, int timeoutMs = -1,
               std::size_t* received = nullptr);

// Waits until the socket is readable; a hang-up or error counts as readable, so the next
// read sees it. Ok, TimedOut or Failed.
Status waitReadable(const Socket& socket, int timeoutMs);
Status waitWritable(const Socket& socket, int timeoutMs);

// Waits until any of the descriptors is readable (hang-up counts): one flag per descriptor, true
// for each readable one. TimedOut or Failed. A descriptor of -1 is skipped.
Result<std::vector<bool>> waitReadableAny(const std::vector<int>& fds, int timeoutMs);

// Reads and discards the input that is pending, without blocking, but at most limit bytes,
// so that a peer that keeps sending cannot hold the caller. Returns the byte count.
inline constexpr std::size_t kDrainLimit = 1024 * 1024;
std::size_t drainInput(const Socket& socket, std::size_t limit = kDrainLimit);

// Ends one or both directions of a connection.
enum class Direction { Receive, Send, Both };
Status shutdownSocket(const Socket& socket, Direction which);

// Drains pending input without blocking (at most kDrainLimit bytes), then closes, so that unread
// input does not make the system reset the connection and destroy the last bytes sent. The socket
// becomes invalid. Failed when close reported a failure.
Status drainAndClose(Socket& socket);

}  // namespace platform::net
