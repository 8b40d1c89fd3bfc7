// The user-mode link of a device: a Unix socket <directory>/USB2YKW<n> (mode 0660, the kit group)
// on which each connection sends requests one after another (wire_protocol.h). Each connection
// has a thread of its own that hands its requests to the device and waits for them; the peer's
// credentials are checked when it connects.
//
// No client can hold the device or the daemon: connections per device are limited, a request's
// buffer grows only as its bytes arrive and all buffers of a device share one budget (a request
// beyond it, or one whose memory cannot be had, fails with STATUS_INSUFFICIENT_RESOURCES and its
// connection ends), and a read's bytes go into a bounded queue that the connection's own thread
// sends: the device never waits for a client, and a client that lets its queue fill is dropped.
// Nor can a client keep a place or a share of the budget by going quiet: a connection that, once a
// request has begun, sends no byte of it (or takes no byte of its answer) within the stall limit is
// closed (a stalled request is answered STATUS_IO_TIMEOUT first), and when every place is taken, a
// new client takes the place of one that has gone quiet. A connection never gives way while its
// request is with the device or being answered, while bytes of it wait to be read, or within the
// grace period after its last byte; of the others, one that never sent a byte goes first (of
// those, one of the peer process holding the most places, then the one accepted first), else the
// one whose last byte came longest ago. A new client is refused when every connection is kept.
#pragma once

#include "driver/device_object.h"

#include "platform/net/local_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // Clients served at once by one device; more are refused.
    unsigned maximumConnections = 16;
    // Bytes of request buffers (write data, I/O control buffers) one device holds at once, not
    // counting the first 64 KiB of each request.
    std::size_t requestBudget = std::size_t{128} << 20;
    // Bytes of read data waiting for one client; a client that lets more pile up is dropped.
    std::size_t sendQueueLimit = std::size_t{8} << 20;
    // Milliseconds a request's bytes, or its answer's, may pause before the connection is closed
    // as stalled. Between requests a client may stay quiet as long as no new client needs its
    // place.
    int stallLimitMs = 10000;
    // Milliseconds after a client's last byte during which its place never goes to a new client.
    int graceMs = 2000;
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
    using Clock = std::chrono::steady_clock;

    struct Connection {
        platform::LocalStream stream;
        std::thread thread;
        pid_t peer = 0;  // the client's process
        Clock::time_point accepted;
        // Under mutex_: whether the daemon waits for the client's bytes (false while its request
        // is with the device or being answered), whether any byte came and when the last one
        // came, and whether its place went to a new client.
        bool listening = true;
        bool heard = false;
        Clock::time_point lastByte;
        bool displaced = false;
    };

    void AcceptLoop();
    void Serve(Connection* connection);
    // Takes a new client (of process `peer`) on, in the place of a quiet connection when every
    // place is taken; false when it must be refused (every place kept, or no thread for it).
    bool Admit(platform::LocalStream& stream, pid_t peer);
    // Under mutex_: whether the connection may give its place to a new client now.
    bool MayGiveWay(const Connection& connection, Clock::time_point now) const;
    // Reads exactly `length` bytes of a request. Before the first byte of a request
    // (`betweenRequests`) it waits without limit, else at most the stall limit for each piece
    // (TimedOut). Every piece marks the client as heard from.
    platform::Status Receive(Connection& connection, void* buffer, std::size_t length, bool betweenRequests);
    // Reads the input of a write or I/O control into the packet, charging its buffer to the
    // budget as it grows; `charged` says how much. False with `status` set when it cannot.
    bool ReceiveInput(Connection& connection, Irp& irp, std::uint32_t in, std::uint32_t out, std::size_t& charged,
                      NTSTATUS& status);
    // The request is complete: the connection keeps its place until it has been answered. False
    // when its place went to a new client already.
    bool BeginServing(Connection& connection);
    void EndServing(Connection& connection);
    bool Charge(std::size_t bytes);
    void Refund(std::size_t bytes);

    DeviceObject& device_;
    SocketLinkOptions options_;
    platform::LocalListener listener_;
    std::thread acceptor_;
    std::mutex mutex_;
    bool closing_ = false;
    std::list<Connection> connections_;
    std::size_t charged_ = 0;  // request buffer bytes held now (under mutex_)
};

class SocketLinkFactory : public UserLinkFactory {
public:
    explicit SocketLinkFactory(SocketLinkOptions options) : options_(std::move(options)) {}
    std::unique_ptr<UserLink> CreateLink(const std::string& name, DeviceObject& device, NTSTATUS& status) override;

private:
    SocketLinkOptions options_;
};

}  // namespace usb2ykw
