// The user-mode link of a device: a Unix socket <directory>/USB2YKW<n> (mode 0660, the kit group)
// on which each connection sends requests one after another (wire_protocol.h). Each connection
// has a thread of its own that hands its requests to the device and waits for them; the peer's
// credentials are checked when it connects.
#pragma once

#include "driver/device_object.h"

#include "platform/usb/device_socket.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace usb2ykw {

struct SocketLinkOptions {
    std::string directory;
    unsigned mode = 0660;
    platform::GroupId group = platform::kProcessGroup;  // the kit group
};

class DeviceSocketServer : public UserLink {
public:
    DeviceSocketServer(DeviceObject& device, const SocketLinkOptions& options);
    ~DeviceSocketServer() override;

    // Binds the socket; false with a status when it cannot.
    bool Open(const std::string& name, NTSTATUS& status, std::string& error);
    void Enable() override;
    const std::string& Path() const { return listener_.path(); }

private:
    struct Connection {
        platform::LocalStream stream;
        std::thread thread;
    };

    void AcceptLoop();
    void Serve(Connection* connection);

    DeviceObject& device_;
    SocketLinkOptions options_;
    platform::LocalListener listener_;
    std::thread acceptor_;
    std::mutex mutex_;
    bool closing_ = false;
    std::list<Connection> connections_;
};

class SocketLinkFactory : public UserLinkFactory {
public:
    explicit SocketLinkFactory(SocketLinkOptions options) : options_(std::move(options)) {}
    std::unique_ptr<UserLink> CreateLink(const std::string& name, DeviceObject& device, NTSTATUS& status) override;

private:
    SocketLinkOptions options_;
};

}  // namespace usb2ykw
