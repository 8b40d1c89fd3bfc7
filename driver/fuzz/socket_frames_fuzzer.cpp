// Whatever a client sends on a device's socket, the daemon serves it without fault, its device
// ends each connection, and everything it answers is well framed: data frames of at most 64 KiB,
// done frames whose output fits the largest I/O control buffer, nothing else. The input is the
// byte stream of one connection, sent to a device on a fresh simulated adapter.
#include "driver/device_manager.h"
#include "driver/driver_log.h"
#include "driver/usb2ykw_ioctl.h"
#include "driver/wire_protocol.h"

#include "platform/testing/scratch_dir.h"
#include "platform/usb/simulated_bus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace usb2ykw;

// Answers are read up to this much; then the connection is closed from the client's side, which
// also ends a long read.
constexpr std::size_t kAnswerBytesRead = 1u << 20;

struct Daemon {
    Daemon() {
        SetDriverLogSink([](const std::string&) {});
        SocketLinkOptions options;
        options.directory = scratch.path();
        options.mode = 0600;
        options.sendQueueLimit = 64u << 10;
        manager = std::make_unique<DeviceManager>(options);
        if (!bus.start(*manager).ok()) std::abort();
    }
    kit_test::ScratchDir scratch{"usb2ykw-fuzz"};  // removed at exit, after the daemon has ended
    platform::SimulatedBus bus;
    std::unique_ptr<DeviceManager> manager;
};

Daemon& TheDaemon() {
    static Daemon daemon;
    return daemon;
}

int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    return fd;
}

// Exactly `length` bytes; false at the end of the stream.
bool Receive(int fd, std::uint8_t* buffer, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::recv(fd, buffer, length, 0);
        if (n <= 0) return false;
        buffer += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads answer frames until the stream ends or enough came; aborts on a frame that is not well
// formed.
void CheckAnswers(int fd) {
    std::vector<std::uint8_t> payload;
    std::size_t total = 0;
    while (total < kAnswerBytesRead) {
        std::uint8_t kind[4];
        if (!Receive(fd, kind, 4)) return;
        std::uint32_t length = 0;
        if (LoadWord(kind) == wire::kFrameData) {
            std::uint8_t word[4];
            if (!Receive(fd, word, 4)) return;
            length = LoadWord(word);
            if (length == 0 || length > wire::kMaximumDataFrame) std::abort();
        } else if (LoadWord(kind) == wire::kFrameDone) {
            std::uint8_t done[12];
            if (!Receive(fd, done, sizeof done)) return;
            length = LoadWord(done + 8);
            if (length > wire::kMaximumIoControlBuffer || length > LoadWord(done + 4)) std::abort();
        } else {
            std::abort();
        }
        payload.resize(length);
        if (!Receive(fd, payload.data(), length)) return;
        total += 16 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Daemon& daemon = TheDaemon();
    auto adapter = std::make_shared<platform::SimulatedAdapter>();
    adapter->setStatusWord(0x100);  // configured: no FPGA sequence at start
    const std::uint64_t id = daemon.bus.plug(adapter);
    const int fd = Connect(daemon.scratch.file("USB2YKW0"));
    std::thread sender([fd, data, size] {
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
    });
    CheckAnswers(fd);
    ::shutdown(fd, SHUT_RDWR);  // a sender still blocked returns
    sender.join();
    ::close(fd);
    daemon.bus.unplug(id);
    return 0;
}
