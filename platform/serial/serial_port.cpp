#include "platform/serial/serial_port.h"

#include "platform/text/ascii.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <ctime>

namespace platform::serial {

namespace {

struct Rate {
    uint32_t baud;
    speed_t code;
};

constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool speed_code(uint32_t baud, speed_t* code) {
    for (const Rate& r : kRates) {
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds left until end_ms for poll(); -1 when there is no end.
int remaining(bool infinite, long long end_ms) {
    if (infinite) {
        return -1;
    }
    long long left = end_ms - now_ms();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool configure(int fd, speed_t code) {
    termios t{};
    if (::tcgetattr(fd, &t) < 0) {
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, code) < 0 || ::cfsetospeed(&t, code) < 0) {
        return false;
    }
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

std::string device_path(const std::string& name) {
    if (name.size() > 3 && ascii::startsWithIgnoringCase(name, "COM")) {
        unsigned long n = 0;
        size_t i = 3;
        for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
            n = n * 10 + static_cast<unsigned long>(name[i] - '0');
            if (n > 1000000) {
                break;
            }
        }
        if (i == name.size() && n >= 1 && n <= 1000000) {
            return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return name;
}

SerialPort::~SerialPort() { close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

bool SerialPort::open(const std::string& name, uint32_t baud) {
    close();
    speed_t code;
    if (!speed_code(baud, &code)) {
        errno = EINVAL;
        return false;
    }
    std::string path = device_path(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        errno = ENOTTY;
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) < 0 || !configure(fd, code)) {
        int saved = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        errno = saved;
        return false;
    }
    // DTR and RTS on; a pty has no modem lines, which is not an error here.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    fd_ = fd;
    path_ = path;
    return true;
}

void SerialPort::close() {
    if (fd_ < 0) {
        return;
    }
    // Exclusive use can outlive the close on a pty: release it first.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool SerialPort::set_baud(uint32_t baud) {
    speed_t code;
    if (!speed_code(baud, &code)) {
        errno = EINVAL;
        return false;
    }
    return fd_ >= 0 && configure(fd_, code);
}

Status SerialPort::write_all(const void* data, size_t length, int timeout_ms, size_t* written) {
    const bool infinite = timeout_ms < 0;
    const long long end = now_ms() + (infinite ? 0 : timeout_ms);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    Status result = Status::Ok;
    while (done < length) {
        ssize_t n = ::write(fd_, p + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = errno == EIO ? Status::HungUp : Status::Failed;
            break;
        }
        pollfd pf{fd_, POLLOUT, 0};
        int r = ::poll(&pf, 1, remaining(infinite, end));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            result = Status::Failed;
            break;
        }
        if (r == 0) {
            result = Status::TimedOut;
            break;
        }
        if ((pf.revents & POLLHUP) && !(pf.revents & POLLOUT)) {
            result = Status::HungUp;
            break;
        }
    }
    if (written) {
        *written = done;
    }
    if (result != Status::Ok) {
        return result;
    }
    // Wait until the bytes have left the port; a pty drains at once.
    while (::tcdrain(fd_) < 0) {
        if (errno != EINTR) {
            return errno == EIO ? Status::HungUp : Status::Failed;
        }
    }
    return Status::Ok;
}

Status SerialPort::read_some(void* buffer, size_t max, size_t* got, int timeout_ms) {
    *got = 0;
    if (fd_ < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    const bool infinite = timeout_ms < 0;
    const long long end = now_ms() + (infinite ? 0 : timeout_ms);
    for (;;) {
        ssize_t n = ::read(fd_, buffer, max);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Status::Ok;
        }
        if (n == 0) {
            // A tty read of 0 with VMIN 1 means the line was hung up.
            return max == 0 ? Status::Ok : Status::HungUp;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EIO) {
            return Status::HungUp;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Status::Failed;
        }
        pollfd pf{fd_, POLLIN, 0};
        int r = ::poll(&pf, 1, remaining(infinite, end));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return Status::Failed;
        }
        if (r == 0) {
            return Status::TimedOut;
        }
        if ((pf.revents & (POLLHUP | POLLERR)) && !(pf.revents & POLLIN)) {
            return Status::HungUp;
        }
    }
}

size_t SerialPort::bytes_waiting() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) < 0 || n < 0) {
        return 0;
    }
    return static_cast<size_t>(n);
}

bool SerialPort::purge_input() { return fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) == 0; }

}  // namespace platform::serial
