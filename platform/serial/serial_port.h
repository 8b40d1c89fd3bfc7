// Serial ports on termios: raw 8N1, no flow control, modem lines ignored (CLOCAL).
//
// Port names: "COMn" (any case, n from 1) means /dev/ttyS<n-1>; any other name is taken as
// a device path as it stands (a pty slave, /dev/ttyUSB0, ...).
// Every wait takes a time-out in milliseconds: -1 waits without limit, 0 does not wait.
// EINTR is retried inside. Failures: TimedOut, HungUp (the line was hung up: the other end of a
// pty closed, carrier lost), or Failed with the errno.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::serial {

// Maps a port name to its device path: "COM1" -> "/dev/ttyS0"; other names unchanged.
std::string devicePath(const std::string& name);

// One open serial port (move-only). The destructor closes it.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port (O_NOCTTY|O_NONBLOCK, so that a missing carrier cannot block the open),
    // claims it for exclusive use (TIOCEXCL; root is not held off by it) and sets raw 8N1 at
    // the given rate with DTR and RTS on (modem-control failures, as on a pty, are ignored).
    // A port already open is closed first. An unsupported rate is InvalidArgument, a device that
    // is no terminal Failed with ENOTTY.
    Status open(const std::string& name, uint32_t baud);

    // Releases exclusive use (TIOCNXCL) and closes. Safe when not open.
    void close();

    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // Changes the line rate of an open port.
    Status setBaud(uint32_t baud);

    // Writes all bytes and waits until they have left (tcdrain), never past timeoutMs in
    // total. *written (if given) gets the count handed to the driver, also on failure.
    Status writeAll(const void* data, size_t length, int timeoutMs = -1, size_t* written = nullptr);

    // Reads what is waiting, at most max bytes, waiting up to timeoutMs for the first byte: the
    // count read (> 0 unless max is 0), TimedOut, HungUp or Failed.
    Result<size_t> readSome(void* buffer, size_t max, int timeoutMs);

    // Number of received bytes waiting to be read (0 on failure).
    size_t bytesWaiting() const;

    // Discards what has been received and not read (tcflush TCIFLUSH).
    Status purgeInput();

private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace platform::serial
