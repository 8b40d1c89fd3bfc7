// The daemon's tests share these: the device manager serving simulated adapters on real sockets
// in a scratch directory, and the service manager's end of the readiness notification.
#pragma once

#include "driver/device_manager.h"
#include "driver/driver_log.h"

#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"
#include "platform/usb/simulated_bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace usb2ykw::test {

using platform::SimulatedAdapter;
using Bytes = std::vector<std::uint8_t>;

inline Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    return b;
}

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit_test::setEnv("VARNEL_USB_DIR", dir);
        SetDriverLogSink([](const std::string&) {});
    }
    void TearDown() override {
        bus.stop();
        manager.reset();
        SetDriverLogSink({});
        kit_test::unsetEnv("VARNEL_USB_DIR");
    }
    void Start(unsigned mode = 0660, gid_t group = ::getegid()) {
        SocketLinkOptions options = Options();
        options.mode = mode;
        options.group = group;
        Start(options);
    }
    // The links in the scratch directory for this process's group, with the daemon's limits.
    SocketLinkOptions Options() const {
        SocketLinkOptions options;
        options.directory = dir;
        options.group = ::getegid();
        return options;
    }
    void Start(const SocketLinkOptions& options) {
        manager = std::make_unique<DeviceManager>(options);
        ASSERT_TRUE(bus.start(*manager).ok());
    }
    // One simulated adapter served with the given limits: the path of its socket.
    std::string ServeOne(const SocketLinkOptions& options) {
        Start(options);
        Plug();
        return dir + "/USB2YKW0";
    }
    std::uint64_t Plug() {
        auto a = std::make_shared<SimulatedAdapter>();
        a->setStatusWord(0x100);
        adapters.push_back(a);
        return bus.plug(a);
    }

    kit_test::ScratchDir scratch{"usb2ykw"};
    std::string dir = scratch.path();
    platform::SimulatedBus bus;
    std::unique_ptr<DeviceManager> manager;
    std::vector<std::shared_ptr<SimulatedAdapter>> adapters;
};

// The service manager's end of the notification protocol: a datagram socket the daemon is told
// about through NOTIFY_SOCKET.
class NotifyReceiver {
public:
    explicit NotifyReceiver(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // A bound on a daemon that never answers, so that the test ends; not a timing check.
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~NotifyReceiver() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    // The next datagram; empty when none came.
    std::string Next() {
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace usb2ykw::test
