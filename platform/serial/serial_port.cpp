/*
 * Opens a terminal device by name, mapping COMn names to /dev/ttyS(n-1), and sets it to raw 8-bit,
 * no-parity, one-stop-bit transfer without flow control at one of the speeds in kRates. The
 * descriptor is non-blocking and held exclusively, so writeAll and readSome retry their system
 * call and wait in poll against a deadline on the monotonic clock. EIO on reads and writes and
 * poll's hang-up events are reported as HungUp; close releases exclusive use before closing the
 * descriptor.
 */
#include "platform/serial/serial_port.h"

#include "platform/base/eintr.h"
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

// Only the speeds listed here are accepted; open and setBaud reject any other value with
// InvalidArgument before touching the device.
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Linear search; when the speed is not listed, *code is left unset.
bool speedCode(uint32_t baud, speed_t* code) {
    for (const Rate& r : kRates) {
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock keeps deadlines unaffected by changes to the wall clock.
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds left until endMs for poll(); -1 when there is no end.
int remaining(bool infinite, long long endMs) {
    if (infinite) {
        return -1;
    }
    long long left = endMs - nowMs();
    if (left <= 0) {
        return 0;
    }
    // poll takes an int timeout, so very long waits are capped at INT_MAX, and a passed deadline
    // becomes 0, a single non-blocking check.
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool configure(int fd, speed_t code) {
    termios t{};
    if (::tcgetattr(fd, &t) < 0) {
        return false;
    }
    ::cfmakeraw(&t);
    // This yields an 8N1 frame with no RTS/CTS or XON/XOFF flow control; CLOCAL ignores the modem
    // lines and CREAD enables the receiver.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN 1 and VTIME 0 a read returns once one byte is there; as the descriptor is
    // non-blocking, an empty buffer gives EAGAIN instead.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, code) < 0 || ::cfsetospeed(&t, code) < 0) {
        return false;
    }
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// A failed read or write: EIO is the line hung up.
Status lineFailure(int error) { return error == EIO ? Status(StatusCode::HungUp, error) : Status::failed(error); }

}  // namespace

std::string devicePath(const std::string& name) {
    // COM3 becomes /dev/ttyS2 and COM10 /dev/ttyS9, while COM0, COM3a and numbers above 1000000
    // keep the name unchanged; the break on overflow leaves i short of the end, so the check below
    // fails.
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

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::move(other.fd_)), path_(std::move(other.path_)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
    }
    return *this;
}

Status SerialPort::open(const std::string& name, uint32_t baud) {
    close();
    speed_t code;
    if (!speedCode(baud, &code)) return Status(StatusCode::InvalidArgument, EINVAL);
    const std::string path = devicePath(name);
    // O_NONBLOCK keeps the open from waiting for a carrier; O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    UniqueFd fd(retryOnEintr([&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd) return Status::fromErrno(errno);
    if (!::isatty(fd.get())) return Status::failed(ENOTTY);
    if (::ioctl(fd.get(), TIOCEXCL) < 0 || !configure(fd.get(), code)) {
        // errno is saved before the TIOCNXCL call can overwrite it.
        const int saved = errno;
        ::ioctl(fd.get(), TIOCNXCL);
        return Status::fromErrno(saved);
    }
    // DTR and RTS on; a pty has no modem lines, which is not an error here.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd.get(), TIOCMBIS, &lines);
    // The port's state changes only after every step succeeded; any earlier return leaves it
    // closed, since open began by closing.
    fd_ = std::move(fd);
    path_ = path;
    return {};
}

void SerialPort::close() {
    if (!fd_) return;
    // Exclusive use can outlive the close on a pty: release it first.
    ::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
    path_.clear();
}

Status SerialPort::setBaud(uint32_t baud) {
    speed_t code;
    if (!speedCode(baud, &code)) return Status(StatusCode::InvalidArgument, EINVAL);
    if (!fd_) return Status::failed(EBADF);
    return configure(fd_.get(), code) ? Status() : Status::failed(errno);
}

Status SerialPort::writeAll(const void* data, size_t length, int timeoutMs, size_t* written) {
    const bool infinite = timeoutMs < 0;
    // The deadline covers the whole transfer, not each chunk; with a timeout of 0 a write is still
    // tried, and if the port is not writable, TimedOut follows at once.
    const long long end = nowMs() + (infinite ? 0 : timeoutMs);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    Status result;
    while (done < length) {
        const ssize_t n = retryOnEintr([&] { return ::write(fd_.get(), p + done, length - done); });
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = lineFailure(errno);
            break;
        }
        pollfd pf{fd_.get(), POLLOUT, 0};
        const int r = retryOnEintr([&] { return ::poll(&pf, 1, remaining(infinite, end)); });
        if (r < 0) {
            result = Status::failed(errno);
            break;
        }
        if (r == 0) {
            result = Status(StatusCode::TimedOut);
            break;
        }
        if ((pf.revents & POLLHUP) && !(pf.revents & POLLOUT)) {
            result = Status(StatusCode::HungUp);
            break;
        }
    }
    // *written holds the bytes already accepted even when the result is a failure; tcdrain runs
    // only after a complete write.
    if (written) *written = done;
    if (!result) return result;
    // Wait until the bytes have left the port; a pty drains at once.
    if (retryOnEintr([&] { return ::tcdrain(fd_.get()); }) < 0) return lineFailure(errno);
    return {};
}

Result<size_t> SerialPort::readSome(void* buffer, size_t max, int timeoutMs) {
    if (!fd_) return Status::failed(EBADF);
    const bool infinite = timeoutMs < 0;
    const long long end = nowMs() + (infinite ? 0 : timeoutMs);
    for (;;) {
        const ssize_t n = retryOnEintr([&] { return ::read(fd_.get(), buffer, max); });
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
            // A tty read of 0 with VMIN 1 means the line was hung up.
            if (max == 0) return size_t{0};
            return Status(StatusCode::HungUp);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return lineFailure(errno);
        pollfd pf{fd_.get(), POLLIN, 0};
        const int r = retryOnEintr([&] { return ::poll(&pf, 1, remaining(infinite, end)); });
        if (r < 0) return Status::failed(errno);
        if (r == 0) return Status(StatusCode::TimedOut);
        if ((pf.revents & (POLLHUP | POLLERR)) && !(pf.revents & POLLIN)) return Status(StatusCode::HungUp);
    }
}

size_t SerialPort::bytesWaiting() const {
    int n = 0;
    // A closed port and a failed ioctl both give 0, the same as an empty input buffer.
    if (!fd_ || ::ioctl(fd_.get(), FIONREAD, &n) < 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

Status SerialPort::purgeInput() {
    if (!fd_) return Status::failed(EBADF);
    return ::tcflush(fd_.get(), TCIFLUSH) == 0 ? Status() : Status::failed(errno);
}

}  // namespace platform::serial
