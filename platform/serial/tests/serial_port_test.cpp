/*
 * Exercises SerialPort against a pseudo-terminal: the test holds the master side and the port
 * opens the slave by its path, so bytes written at one end can be read at the other without serial
 * hardware. The tests cover port-name mapping, the termios state that open leaves, the codes of
 * failed opens, binary data in both directions, read time-outs and purging, hang-up, the write
 * time-out and the release of exclusive use. In each test the port is declared after its PtyPair,
 * so the port is destroyed before the master closes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"

#include "platform/testing/pty_name.h"

namespace platform::serial {
namespace {

// A pty pair: the test holds the master; the port opens the slave by its path.
class PtyPair {
public:
    // posix_openpt, grantpt and unlockpt must all succeed before the slave's name is taken; if any
    // of them fails, slave_path_ stays empty and opening it fails.
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slave_path_ = kit_test::ptyPeerName(master_);
        }
    }
    ~PtyPair() { close_master(); }
    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    // Resetting to -1 makes a second call, and the destructor after it, do nothing; closing the
    // master is how a test hangs up the slave's line.
    void close_master() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }
    // The master is blocking, so each read waits for data; each asks for no more than is still
    // missing, which leaves later bytes in the pty, and a read of 0 or an error ends the loop with
    // a short string that the caller's comparison then rejects.
    std::string read_master(size_t count) {
        std::string got;
        while (got.size() < count) {
            char buffer[256];
            ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_path_;
};

// The COM prefix matches in any case and takes several digits (Com12 gives /dev/ttyS11); COM0, a
// bare COM, trailing characters and a Windows device name all pass through unchanged.
TEST(SerialPortTest, PortNamesMapToDevicePaths) {
    struct Case {
        const char* name;
        const char* path;
    };
    for (const Case& c :
         {Case{"COM1", "/dev/ttyS0"}, Case{"com2", "/dev/ttyS1"}, Case{"Com12", "/dev/ttyS11"}, Case{"COM0", "COM0"},
          Case{"COM", "COM"}, Case{"COM1x", "COM1x"}, Case{"/dev/ttyUSB0", "/dev/ttyUSB0"},
          Case{"/dev/pts/3", "/dev/pts/3"}, Case{"\\\\.\\COM10", "\\\\.\\COM10"}}) {
        EXPECT_EQ(devicePath(c.name), c.path) << c.name;
    }
}

// After open: 8 data bits, no parity, one stop bit, no hardware or software flow control, CLOCAL
// and CREAD set, no canonical mode, echo, signals, CR translation or output processing, and the
// output speed at 57600.
TEST(SerialPortTest, OpenSetsRawEightNOneAtTheRate) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave_path().empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 57600).ok());
    termios t{};
    ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    ASSERT_TRUE(port.setBaud(9600).ok());
    ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    // 14400 is reported as InvalidArgument.
    EXPECT_EQ(port.setBaud(14400), StatusCode::InvalidArgument);
}

// One port object is reused, so each failed open must leave it closed; /dev/null opens but is no
// terminal, giving Failed with ENOTTY rather than NotFound.
TEST(SerialPortTest, OpenFailuresAreReported) {
    SerialPort port;
    const struct {
        std::string name;
        uint32_t baud;
        StatusCode code;
        int error;
    } cases[] = {
        {"/nonexistent/tty", 9600, StatusCode::NotFound, ENOENT},
        {"/dev/null", 9600, StatusCode::Failed, ENOTTY},
        {PtyPair().slave_path(), 14400, StatusCode::InvalidArgument, EINVAL},
    };
    for (const auto& c : cases) {
        const Status opened = port.open(c.name, c.baud);
        EXPECT_EQ(opened, c.code) << c.name;
        EXPECT_EQ(opened.errorNumber(), c.error) << c.name;
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(SerialPortTest, BytesTravelBothWaysUnchanged) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 115200).ok());
    // Bytes a cooked terminal would change: CR, LF, ^C, ^S, ^Q, DEL, 0xFF.
    const std::string binary("\r\n\x03\x13\x11\x7f\xff\x00 end", 12);
    size_t written = 0;
    // Both the write and the drain must finish within 5000 ms, and written must count every byte.
    ASSERT_EQ(port.writeAll(binary.data(), binary.size(), 5000, &written), StatusCode::Ok);
    EXPECT_EQ(written, binary.size());
    EXPECT_EQ(pty.read_master(binary.size()), binary);

    ASSERT_EQ(::write(pty.master(), binary.data(), binary.size()), static_cast<ssize_t>(binary.size()));
    std::string got;
    // readSome returns what is waiting, which may be fewer bytes than were written, so the loop
    // collects until all 12 have come.
    while (got.size() < binary.size()) {
        char buffer[64];
        const Result<size_t> n = port.readSome(buffer, sizeof buffer, 5000);
        ASSERT_TRUE(n.ok()) << n.status();
        got.append(buffer, *n);
    }
    EXPECT_EQ(got, binary);
}

TEST(SerialPortTest, ReadTimesOutAndPurgeDiscardsInput) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 38400).ok());
    char buffer[16];
    // Nothing has been sent yet, so a 20 ms wait ends in TimedOut.
    EXPECT_EQ(port.readSome(buffer, sizeof buffer, 20).code(), StatusCode::TimedOut);
    ASSERT_EQ(::write(pty.master(), "stale", 5), 5);
    // Reads just one of the five bytes, leaving four to purge.
    ASSERT_TRUE(port.readSome(buffer, 1, 5000).ok());
    // The first byte arrived, so the rest is waiting too.
    EXPECT_GT(port.bytesWaiting(), 0u);
    EXPECT_TRUE(port.purgeInput().ok());
    EXPECT_EQ(port.bytesWaiting(), 0u);
    // A zero time-out does not wait, so TimedOut here shows that the purge left nothing.
    EXPECT_EQ(port.readSome(buffer, sizeof buffer, 0).code(), StatusCode::TimedOut);
}

// With the master closed, a wait without limit must still return HungUp rather than block, and so
// must a limited one rather than time out.
TEST(SerialPortTest, HungUpLineIsAReadFailure) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 9600).ok());
    pty.close_master();
    char buffer[4];
    EXPECT_EQ(port.readSome(buffer, sizeof buffer, -1).code(), StatusCode::HungUp);
    EXPECT_EQ(port.readSome(buffer, sizeof buffer, 1000).code(), StatusCode::HungUp);
}

TEST(SerialPortTest, WriteNeverBlocksPastItsTimeOut) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 115200).ok());
    // Nobody reads the master: the pty's buffer fills up.
    std::vector<char> big(4 * 1024 * 1024, 'b');
    size_t written = 0;
    // No one reads the master, so after 100 ms in total writeAll gives up with TimedOut, and
    // written holds only what the driver accepted.
    EXPECT_EQ(port.writeAll(big.data(), big.size(), 100, &written), StatusCode::TimedOut);
    EXPECT_LT(written, big.size());
}

TEST(SerialPortTest, ExclusiveUseIsReleasedBeforeClose) {
    PtyPair pty;
    int exclusive = -1;
    {
        SerialPort port;
        ASSERT_TRUE(port.open(pty.slave_path(), 9600).ok());
        // TIOCGEXCL reports 1 while the port holds exclusive use.
        ASSERT_EQ(ioctl(port.fd(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        // Keep the slave open elsewhere so that its state survives the port's close.
        int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(other, 0);
        // close must issue TIOCNXCL before closing the descriptor, so the other descriptor, which
        // keeps the slave open, sees the flag cleared.
        port.close();
        ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(other);
    }
    // If the exclusive flag had survived, a process that is not root could not open the slave
    // again.
    SerialPort again;
    EXPECT_TRUE(again.open(pty.slave_path(), 9600).ok());
}

}  // namespace
}  // namespace platform::serial
