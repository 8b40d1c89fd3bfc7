// Serial ports on termios: raw 8N1, no flow control, modem lines ignored (CLOCAL).
//
// Port names: "COMn" (any case, n from 1) means /dev/ttyS<n-1>; any other name is taken as
// a device path as it stands (a pty slave, /dev/ttyUSB0, ...).
// Every wait takes a time-out in milliseconds: -1 waits without limit, 0 does not wait.
// EINTR is retried inside. On a Failed result errno holds the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::serial {

enum class Status {
    Ok,        // done
    TimedOut,  // the time-out passed first
    HungUp,    // the line was hung up (the other end of a pty closed, carrier lost): a read failure
    Failed,    // any other failure; errno says why
};

// Maps a port name to its device path: "COM1" -> "/dev/ttyS0"; other names unchanged.
std::string device_path(const std::string& name);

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
    // A port already open is closed first. False on failure (errno).
    bool open(const std::string& name, uint32_t baud);

    // Releases exclusive use (TIOCNXCL) and closes. Safe when not open.
    void close();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Changes the line rate of an open port.
    bool set_baud(uint32_t baud);

    // Writes all bytes and waits until they have left (tcdrain), never past timeout_ms in
    // total. *written (if given) gets the count handed to the driver.
    Status write_all(const void* data, size_t length, int timeout_ms = -1, size_t* written = nullptr);

    // Reads what is waiting, at most max bytes, waiting up to timeout_ms for the first byte.
    // Ok with *got > 0; TimedOut with *got == 0; HungUp when the line was hung up.
    Status read_some(void* buffer, size_t max, size_t* got, int timeout_ms);

    // Number of received bytes waiting to be read (0 on failure).
    size_t bytes_waiting() const;

    // Discards what has been received and not read (tcflush TCIFLUSH).
    bool purge_input();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform::serial
