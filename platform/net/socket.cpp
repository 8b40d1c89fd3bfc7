#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform::net {

namespace {

// Deadline arithmetic on the monotonic clock, so that a time-out bounds a whole call.
class Deadline {
public:
    explicit Deadline(int timeout_ms) : infinite_(timeout_ms < 0) {
        if (!infinite_) {
            end_ms_ = now_ms() + timeout_ms;
        }
    }
    // Milliseconds left for poll(): -1 for none, 0 once passed.
    int remaining() const {
        if (infinite_) {
            return -1;
        }
        long long left = end_ms_ - now_ms();
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    static long long now_ms() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    bool infinite_;
    long long end_ms_ = 0;
};

// poll() with EINTR retried against the same deadline. Returns >0 ready, 0 time-out, -1 error.
int poll_until(pollfd* fds, nfds_t count, const Deadline& deadline) {
    for (;;) {
        int r = ::poll(fds, count, deadline.remaining());
        if (r < 0 && errno == EINTR) {
            continue;
        }
        return r;
    }
}

Status poll_one(int fd, short events, int timeout_ms) {
    if (fd < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    Deadline deadline(timeout_ms);
    pollfd p{fd, events, 0};
    int r = poll_until(&p, 1, deadline);
    if (r < 0) {
        return Status::Failed;
    }
    if (r == 0) {
        return Status::TimedOut;
    }
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return Status::Failed;
    }
    return Status::Ok;
}

void close_fd(int fd) {
    if (fd >= 0) {
        // close() is not retried on EINTR: on Linux the descriptor is gone either way.
        ::close(fd);
    }
}

}  // namespace

Socket::~Socket() { close_fd(fd_); }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int Socket::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::reset(int fd) {
    if (fd_ != fd) {
        close_fd(fd_);
    }
    fd_ = fd;
}

Status resolve_ipv4(const std::string& host, uint32_t* address_out) {
    in_addr dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        *address_out = dotted.s_addr;
        return Status::Ok;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (r != 0 || found == nullptr) {
        if (found) {
            ::freeaddrinfo(found);
        }
        errno = EHOSTUNREACH;
        return Status::HostUnknown;
    }
    *address_out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return Status::Ok;
}

Socket start_connect(uint32_t address_network_order, uint16_t port, Status* status) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        *status = Status::Failed;
        return socket;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address_network_order;
    int r = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r == 0) {
        *status = Status::Ok;
        return socket;
    }
    // EINTR on a non-blocking connect leaves the connect running, like EINPROGRESS.
    if (errno == EINPROGRESS || errno == EINTR) {
        *status = Status::WouldBlock;
        return socket;
    }
    int saved = errno;
    socket.reset();
    errno = saved;
    *status = Status::Failed;
    return socket;
}

Status wait_connected(const Socket& socket, int timeout_ms) {
    Status s = poll_one(socket.fd(), POLLOUT, timeout_ms);
    if (s != Status::Ok) {
        return s;
    }
    // A failed connect also reports the socket writable: SO_ERROR tells.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len) < 0) {
        return Status::Failed;
    }
    if (error != 0) {
        errno = error;
        return Status::Failed;
    }
    return Status::Ok;
}

Socket connect_tcp(const std::string& host, uint16_t port, int timeout_ms, Status* status) {
    Status local = Status::Ok;
    Status& result = status ? *status : local;
    uint32_t address = 0;
    result = resolve_ipv4(host, &address);
    if (result != Status::Ok) {
        return Socket();
    }
    Socket socket = start_connect(address, port, &result);
    if (result == Status::WouldBlock) {
        result = wait_connected(socket, timeout_ms);
    }
    if (result != Status::Ok) {
        int saved = errno;
        socket.reset();
        errno = saved;
        return socket;
    }
    if (!set_blocking(socket, true)) {
        result = Status::Failed;
        int saved = errno;
        socket.reset();
        errno = saved;
    }
    return socket;
}

Socket listen_tcp(uint16_t port, BindAddress where, int backlog, ListenStep* failed_step) {
    ListenStep local = ListenStep::None;
    ListenStep& step = failed_step ? *failed_step : local;
    step = ListenStep::Socket;
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return socket;
    }
    int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(where == BindAddress::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
    step = ListenStep::Bind;
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
        step = ListenStep::Listen;
        if (::listen(socket.fd(), backlog) == 0) {
            step = ListenStep::None;
            return socket;
        }
    }
    int saved = errno;
    socket.reset();
    errno = saved;
    return socket;
}

uint16_t local_port(const Socket& socket) {
    sockaddr_in at{};
    socklen_t len = sizeof at;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&at), &len) < 0 || at.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(at.sin_port);
}

Socket accept_tcp(const Socket& listener, int timeout_ms, Status* status) {
    Status local = Status::Ok;
    Status& result = status ? *status : local;
    Deadline deadline(timeout_ms);
    for (;;) {
        if (timeout_ms >= 0) {
            result = poll_one(listener.fd(), POLLIN, deadline.remaining());
            if (result != Status::Ok) {
                return Socket();
            }
        }
        int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            result = Status::Ok;
            return Socket(fd);
        }
        if (errno == EINTR) {
            continue;
        }
        result = Status::Failed;
        return Socket();
    }
}

bool set_nodelay(const Socket& socket, bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

bool set_keepalive(const Socket& socket, int idle_seconds, int interval_seconds, int probes) {
    int on = 1;
    return ::setsockopt(socket.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
           ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof idle_seconds) == 0 &&
           ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof interval_seconds) == 0 &&
           ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

bool set_linger(const Socket& socket, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool set_blocking(const Socket& socket, bool blocking) {
    int flags = ::fcntl(socket.fd(), F_GETFL);
    if (flags < 0) {
        return false;
    }
    int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || ::fcntl(socket.fd(), F_SETFL, wanted) == 0;
}

bool set_receive_buffer(const Socket& socket, int bytes) {
    return ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

Status send_some(const Socket& socket, const void* data, size_t length, size_t* sent) {
    *sent = 0;
    for (;;) {
        ssize_t n = ::send(socket.fd(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            *sent = static_cast<size_t>(n);
            return Status::Ok;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Status::WouldBlock;
        }
        return Status::Failed;
    }
}

Status send_all(const Socket& socket, const void* data, size_t length, int timeout_ms, size_t* sent) {
    Deadline deadline(timeout_ms);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    Status result = Status::Ok;
    while (done < length) {
        size_t n = 0;
        result = send_some(socket, p + done, length - done, &n);
        if (result == Status::Ok) {
            done += n;
            continue;
        }
        if (result != Status::WouldBlock) {
            break;
        }
        result = poll_one(socket.fd(), POLLOUT, deadline.remaining());
        if (result != Status::Ok) {
            break;
        }
    }
    if (sent) {
        *sent = done;
    }
    return done == length ? Status::Ok : result;
}

Status recv_some(const Socket& socket, void* buffer, size_t length, size_t* received, int timeout_ms) {
    *received = 0;
    Deadline deadline(timeout_ms);
    for (;;) {
        ssize_t n = ::recv(socket.fd(), buffer, length, MSG_DONTWAIT);
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return Status::Ok;
        }
        if (n == 0) {
            return length == 0 ? Status::Ok : Status::Closed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Status::Failed;
        }
        Status s = poll_one(socket.fd(), POLLIN, deadline.remaining());
        if (s != Status::Ok) {
            return s;
        }
    }
}

Status recv_all(const Socket& socket, void* buffer, size_t length, int timeout_ms, size_t* received) {
    Deadline deadline(timeout_ms);
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    Status result = Status::Ok;
    while (done < length) {
        size_t n = 0;
        result = recv_some(socket, p + done, length - done, &n, deadline.remaining());
        if (result != Status::Ok) {
            break;
        }
        done += n;
    }
    if (received) {
        *received = done;
    }
    return done == length ? Status::Ok : result;
}

Status wait_readable(const Socket& socket, int timeout_ms) { return poll_one(socket.fd(), POLLIN, timeout_ms); }

Status wait_writable(const Socket& socket, int timeout_ms) { return poll_one(socket.fd(), POLLOUT, timeout_ms); }

Status wait_readable_any(const std::vector<int>& fds, int timeout_ms, std::vector<bool>* ready) {
    ready->assign(fds.size(), false);
    std::vector<pollfd> polls;
    std::vector<size_t> index;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0) {
            polls.push_back(pollfd{fds[i], POLLIN, 0});
            index.push_back(i);
        }
    }
    Deadline deadline(timeout_ms);
    int r = poll_until(polls.data(), polls.size(), deadline);
    if (r < 0) {
        return Status::Failed;
    }
    if (r == 0) {
        return Status::TimedOut;
    }
    for (size_t k = 0; k < polls.size(); ++k) {
        if (polls[k].revents & POLLNVAL) {
            errno = EBADF;
            return Status::Failed;
        }
        if (polls[k].revents & (POLLIN | POLLHUP | POLLERR)) {
            (*ready)[index[k]] = true;
        }
    }
    return Status::Ok;
}

size_t drain_input(const Socket& socket, size_t limit) {
    char scrap[4096];
    size_t total = 0;
    while (total < limit) {
        size_t want = limit - total < sizeof scrap ? limit - total : sizeof scrap;
        ssize_t n = ::recv(socket.fd(), scrap, want, MSG_DONTWAIT);
        if (n > 0) {
            total += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    return total;
}

bool shutdown_socket(const Socket& socket, Direction which) {
    int how = which == Direction::Receive ? SHUT_RD : which == Direction::Send ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(socket.fd(), how) == 0;
}

bool drain_and_close(Socket& socket) {
    if (!socket) {
        return true;
    }
    drain_input(socket);
    int fd = socket.release();
    return ::close(fd) == 0;
}

}  // namespace platform::net
