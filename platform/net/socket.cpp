/*
 * Wraps IPv4 TCP sockets in calls that return Status. Time-outs run against a Deadline on the
 * monotonic clock, so one time-out bounds a whole call across EINTR retries and partial transfers.
 * Sends and receives pass MSG_DONTWAIT and fall back to poll() when the socket cannot proceed.
 * Connecting is split into startConnect and waitConnected, which connectTcp joins before putting
 * the socket back into blocking mode. listenTcp tags each failure with the step that failed, and
 * listenStepOf reads that tag back.
 */
#include "platform/net/socket.h"

#include "platform/base/eintr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform::net {

namespace {

// Deadline arithmetic on the monotonic clock, so that a time-out bounds a whole call.
class Deadline {
public:
    // A negative time-out means no deadline; otherwise the end is fixed at construction.
    explicit Deadline(int timeoutMs) : infinite_(timeoutMs < 0) {
        if (!infinite_) endMs_ = nowMs() + timeoutMs;
    }
    // Milliseconds left for poll(): -1 for none, 0 once passed.
    int remaining() const {
        if (infinite_) return -1;
        const long long left = endMs_ - nowMs();
        // Clamped at 0 once past: with the end at 1000 and now at 1250, poll gets 0 and returns at
        // once.
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    static long long nowMs() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Whole milliseconds; the sub-millisecond part of tv_nsec is dropped.
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    bool infinite_;
    long long endMs_ = 0;
};

Status failedWithErrno() { return Status::failed(errno); }

// poll() with EINTR retried against the same deadline. Returns >0 ready, 0 time-out, -1 error.
int pollUntil(pollfd* fds, nfds_t count, const Deadline& deadline) {
    // remaining() is taken again on each retry, so an EINTR does not extend the wait.
    return retryOnEintr([&] { return ::poll(fds, count, deadline.remaining()); });
}

Status pollOne(int fd, short events, int timeoutMs) {
    // Rejected here, since poll would ignore a negative descriptor and only wait out the time-out.
    if (fd < 0) return Status::failed(EBADF);
    Deadline deadline(timeoutMs);
    pollfd p{fd, events, 0};
    const int r = pollUntil(&p, 1, deadline);
    if (r < 0) return failedWithErrno();
    if (r == 0) return Status(StatusCode::TimedOut);
    // POLLHUP and POLLERR count as ready, so the caller's next call meets the hang-up or error.
    if (p.revents & POLLNVAL) return Status::failed(EBADF);
    return {};
}

Status setOption(const Socket& socket, int level, int name, const void* value, socklen_t size) {
    return ::setsockopt(socket.fd(), level, name, value, size) == 0 ? Status() : failedWithErrno();
}

Status setIntOption(const Socket& socket, int level, int name, int value) {
    return setOption(socket, level, name, &value, sizeof value);
}

}  // namespace

Result<std::uint32_t> resolveIpv4(const std::string& host) {
    in_addr dotted{};
    // A dotted address is parsed without the resolver; s_addr is already in network byte order.
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // Every resolver failure becomes HostUnknown with EHOSTUNREACH; getaddrinfo's own error code
    // is not kept.
    if (r != 0 || found == nullptr) {
        if (found) ::freeaddrinfo(found);
        return Status(StatusCode::HostUnknown, EHOSTUNREACH);
    }
    // Only the first result is used; the AF_INET hint makes the cast to sockaddr_in hold.
    const std::uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}

Result<StartedConnect> startConnect(std::uint32_t addressNetworkOrder, std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return failedWithErrno();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressNetworkOrder;
    // A non-blocking connect can still complete at once, in which case waitConnected is not
    // needed.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return StartedConnect{std::move(socket), true};
    }
    // EINTR on a non-blocking connect leaves the connect running, like EINPROGRESS.
    if (errno == EINPROGRESS || errno == EINTR) return StartedConnect{std::move(socket), false};
    return failedWithErrno();
}

Status waitConnected(const Socket& socket, int timeoutMs) {
    Status ready = pollOne(socket.fd(), POLLOUT, timeoutMs);
    if (!ready) return ready;
    // A failed connect also reports the socket writable: SO_ERROR tells.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len) < 0) return failedWithErrno();
    if (error != 0) return Status::failed(error);
    return {};
}

Result<Socket> connectTcp(const std::string& host, std::uint16_t port, int timeoutMs) {
    const Result<std::uint32_t> address = resolveIpv4(host);
    if (!address) return address.status();
    Result<StartedConnect> started = startConnect(*address, port);
    if (!started) return started.status();
    if (!started->connected) {
        const Status connected = waitConnected(started->socket, timeoutMs);
        if (!connected) return connected;
    }
    // The socket was non-blocking only so that the connect could be bounded; callers get it back
    // in blocking mode.
    const Status blocking = setBlocking(started->socket, true);
    if (!blocking) return blocking;
    return std::move(started->socket);
}

Result<Socket> listenTcp(std::uint16_t port, BindAddress where, int backlog) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return Status::failed(errno, "socket");
    int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(where == BindAddress::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        // The messages "socket", "bind" and "listen" are what listenStepOf compares against, so
        // both must change together.
        return Status::failed(errno, "bind");
    }
    if (::listen(socket.fd(), backlog) != 0) return Status::failed(errno, "listen");
    return socket;
}

ListenStep listenStepOf(const Status& status) {
    if (status.ok()) return ListenStep::None;
    if (status.message() == "socket") return ListenStep::Socket;
    if (status.message() == "bind") return ListenStep::Bind;
    // Any other failed status counts as a failed listen.
    return ListenStep::Listen;
}

std::uint16_t localPort(const Socket& socket) {
    sockaddr_in at{};
    socklen_t len = sizeof at;
    // 0 when the name cannot be read or is not IPv4.
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&at), &len) < 0 || at.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(at.sin_port);
}

Result<Socket> acceptTcp(const Socket& listener, int timeoutMs) {
    // With a negative time-out there is no poll, and accept4 waits as the listener's blocking mode
    // allows.
    if (timeoutMs >= 0) {
        const Status ready = pollOne(listener.fd(), POLLIN, timeoutMs);
        if (!ready) return ready;
    }
    const int fd = retryOnEintr([&] { return ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC); });
    if (fd >= 0) return Socket(fd);
    return failedWithErrno();
}

Status setNodelay(const Socket& socket, bool on) { return setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

Status setKeepalive(const Socket& socket, int idleSeconds, int intervalSeconds, int probes) {
    struct Option {
        int level, name, value;
    };
    const Option options[] = {{SOL_SOCKET, SO_KEEPALIVE, 1},
                              {IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds},
                              {IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds},
                              {IPPROTO_TCP, TCP_KEEPCNT, probes}};
    for (const Option& option : options) {
        Status set = setIntOption(socket, option.level, option.name, option.value);
        if (!set) return set;
    }
    return {};
}

Status setLinger(const Socket& socket, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return setOption(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

Status setBlocking(const Socket& socket, bool blocking) {
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    if (flags < 0) return failedWithErrno();
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && ::fcntl(socket.fd(), F_SETFL, wanted) != 0) return failedWithErrno();
    return {};
}

Status setReceiveBuffer(const Socket& socket, int bytes) { return setIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes); }

Result<std::size_t> sendSome(const Socket& socket, const void* data, std::size_t length, Follow follow) {
    // MSG_MORE lets the kernel hold back a partial segment until a later send without it.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (follow == Follow::More ? MSG_MORE : 0);
    const ssize_t n = retryOnEintr([&] { return ::send(socket.fd(), data, length, flags); });
    // 0 is a valid count here, as for a zero-length send.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status(StatusCode::WouldBlock, errno);
    return failedWithErrno();
}

Status sendAll(const Socket& socket, const void* data, std::size_t length, int timeoutMs, std::size_t* sent) {
    Deadline deadline(timeoutMs);
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    Status result;
    while (done < length) {
        const Result<std::size_t> n = sendSome(socket, p + done, length - done);
        if (n) {
            done += *n;
            continue;
        }
        result = n.status();
        if (result.code() != StatusCode::WouldBlock) break;
        // The wait gets what is left of the one deadline: with 500 ms and 300 ms spent in an
        // earlier wait, this one waits at most 200 ms.
        result = pollOne(socket.fd(), POLLOUT, deadline.remaining());
        if (!result) break;
    }
    // sent reports the bytes that went out even when the call fails.
    if (sent) *sent = done;
    // result holds the last failure, either from the send or from the wait.
    return done == length ? Status() : result;
}

Result<std::size_t> recvSome(const Socket& socket, void* buffer, std::size_t length, int timeoutMs) {
    Deadline deadline(timeoutMs);
    for (;;) {
        const ssize_t n = retryOnEintr([&] { return ::recv(socket.fd(), buffer, length, MSG_DONTWAIT); });
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            // A zero-length read returns 0 without meaning the peer closed.
            if (length == 0) return std::size_t{0};
            return Status(StatusCode::Closed);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return failedWithErrno();
        const Status ready = pollOne(socket.fd(), POLLIN, deadline.remaining());
        if (!ready) return ready;
    }
}

Status setReceiveTimeout(const Socket& socket, int timeoutMs) {
    timeval bound{};
    // A time-out of 0 or less leaves bound zeroed, which SO_RCVTIMEO takes as no limit.
    if (timeoutMs > 0) {
        bound.tv_sec = timeoutMs / 1000;
        bound.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    }
    return setOption(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

Result<std::size_t> recvBlocking(const Socket& socket, void* buffer, std::size_t length) {
    const ssize_t n = retryOnEintr([&] { return ::recv(socket.fd(), buffer, length, 0); });
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) {
        if (length == 0) return std::size_t{0};
        return Status(StatusCode::Closed);
    }
    // On a blocking socket, EAGAIN means the SO_RCVTIMEO bound ran out.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status(StatusCode::TimedOut);
    return failedWithErrno();
}

Status recvAll(const Socket& socket, void* buffer, std::size_t length, int timeoutMs, std::size_t* received) {
    Deadline deadline(timeoutMs);
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    Status result;
    // Without a bound, a socket in blocking mode gathers the whole count in one call (a socket
    // that does not block answers at once, and the waits below take over).
    while (timeoutMs < 0 && done < length) {
        // A short count, for instance after a signal, loops to ask for the rest.
        const ssize_t n = retryOnEintr([&] { return ::recv(socket.fd(), p + done, length - done, MSG_WAITALL); });
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) result = Status(StatusCode::Closed);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) result = failedWithErrno();
        if (!result.ok()) {
            if (received) *received = done;
            return result;
        }
        // EAGAIN means the socket does not block; the deadline loop below takes over. With
        // timeoutMs negative, remaining() stays -1 there.
        break;
    }
    while (done < length) {
        const Result<std::size_t> n = recvSome(socket, p + done, length - done, deadline.remaining());
        if (!n) {
            result = n.status();
            break;
        }
        done += *n;
    }
    if (received) *received = done;
    return done == length ? Status() : result;
}

Status waitReadable(const Socket& socket, int timeoutMs) { return pollOne(socket.fd(), POLLIN, timeoutMs); }

Status waitWritable(const Socket& socket, int timeoutMs) { return pollOne(socket.fd(), POLLOUT, timeoutMs); }

Result<std::vector<bool>> waitReadableAny(const std::vector<int>& fds, int timeoutMs) {
    // ready has one entry per fds element; negative descriptors are left out of the poll and stay
    // false.
    std::vector<bool> ready(fds.size(), false);
    std::vector<pollfd> polls;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0) {
            polls.push_back(pollfd{fds[i], POLLIN, 0});
            index.push_back(i);
        }
    }
    Deadline deadline(timeoutMs);
    // With no valid descriptor, poll has nothing to watch and the call ends only when the deadline
    // passes, as TimedOut.
    const int r = pollUntil(polls.data(), polls.size(), deadline);
    if (r < 0) return failedWithErrno();
    if (r == 0) return Status(StatusCode::TimedOut);
    for (std::size_t k = 0; k < polls.size(); ++k) {
        // A single closed descriptor fails the whole call.
        if (polls[k].revents & POLLNVAL) return Status::failed(EBADF);
        // A hang-up or an error counts as readable, so the next read reports it.
        if (polls[k].revents & (POLLIN | POLLHUP | POLLERR)) ready[index[k]] = true;
    }
    return ready;
}

std::size_t drainInput(const Socket& socket, std::size_t limit) {
    char scrap[4096];
    std::size_t total = 0;
    while (total < limit) {
        // Chunks of at most 4096 bytes: a limit of 10000 reads 4096, 4096, then 1808.
        const std::size_t want = limit - total < sizeof scrap ? limit - total : sizeof scrap;
        const ssize_t n = retryOnEintr([&] { return ::recv(socket.fd(), scrap, want, MSG_DONTWAIT); });
        // Stops at the end of the stream, on an error, or once nothing more has arrived.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

Status shutdownSocket(const Socket& socket, Direction which) {
    // Any other Direction shuts down both directions.
    const int how = which == Direction::Receive ? SHUT_RD : which == Direction::Send ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(socket.fd(), how) == 0 ? Status() : failedWithErrno();
}

Status drainAndClose(Socket& socket) {
    // An invalid socket gives Ok without doing anything.
    if (!socket) return {};
    // Unread input is discarded first, because closing a TCP socket that still holds unread data
    // makes the kernel reset the connection instead of ending it normally.
    drainInput(socket);
    return socket.close();
}

}  // namespace platform::net
