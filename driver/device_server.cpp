#include "driver/device_server.h"

#include "driver/driver_log.h"
#include "driver/usb2ykw_ioctl.h"
#include "driver/wire_protocol.h"

#include <algorithm>
#include <vector>

namespace usb2ykw {

namespace {

bool SendDone(platform::LocalStream& stream, NTSTATUS status, std::uint32_t information, const std::uint8_t* data,
              std::uint32_t length) {
    std::uint8_t frame[16];
    StoreWord(frame, wire::kFrameDone);
    StoreWord(frame + 4, status);
    StoreWord(frame + 8, information);
    StoreWord(frame + 12, length);
    return stream.writeAll(frame, sizeof frame) && (length == 0 || stream.writeAll(data, length));
}

// Streams a read's bytes to the client in data frames as they arrive.
class StreamSink : public IrpReadSink {
public:
    explicit StreamSink(platform::LocalStream& stream) : stream_(stream) {}

    bool Deliver(const std::uint8_t* data, std::size_t length) override {
        if (failed_) return false;
        pending_.insert(pending_.end(), data, data + length);
        if (pending_.size() >= wire::kMaximumDataFrame) return Flush();
        return true;
    }

    bool Flush() {
        if (failed_) return false;
        std::size_t offset = 0;
        while (offset < pending_.size()) {
            const std::uint32_t n =
                static_cast<std::uint32_t>(std::min<std::size_t>(pending_.size() - offset, wire::kMaximumDataFrame));
            std::uint8_t header[8];
            StoreWord(header, wire::kFrameData);
            StoreWord(header + 4, n);
            if (!stream_.writeAll(header, sizeof header) || !stream_.writeAll(pending_.data() + offset, n)) {
                failed_ = true;
                return false;
            }
            offset += n;
        }
        pending_.clear();
        return true;
    }

private:
    platform::LocalStream& stream_;
    std::vector<std::uint8_t> pending_;
    bool failed_ = false;
};

}  // namespace

DeviceSocketServer::DeviceSocketServer(DeviceObject& device, const SocketLinkOptions& options)
    : device_(device), options_(options) {}

DeviceSocketServer::~DeviceSocketServer() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    listener_.close();
    if (acceptor_.joinable()) acceptor_.join();
    std::list<Connection> connections;
    {
        std::lock_guard lock(mutex_);
        for (Connection& c : connections_) c.stream.shutdown();
        connections.splice(connections.end(), connections_);
    }
    for (Connection& c : connections) {
        if (c.thread.joinable()) c.thread.join();
    }
}

bool DeviceSocketServer::Open(const std::string& name, NTSTATUS& status, std::string& error) {
    if (const platform::Status opened = listener_.open(options_.directory + "/" + name, options_.mode, options_.group);
        !opened) {
        error = opened.describe();
        status = STATUS_OBJECT_NAME_COLLISION;
        return false;
    }
    status = STATUS_SUCCESS;
    return true;
}

void DeviceSocketServer::Enable() {
    if (!acceptor_.joinable()) acceptor_ = std::thread([this] { AcceptLoop(); });
}

void DeviceSocketServer::AcceptLoop() {
    for (;;) {
        platform::LocalStream stream = listener_.accept();
        if (!stream.valid()) return;
        const platform::Result<platform::PeerCredentials> peer = stream.peerCredentials();
        if (!peer || !platform::peerMayUse(*peer, options_.group)) {
            DriverLog("%s: refused a client (uid %u) outside the kit group", device_.name.c_str(),
                      static_cast<unsigned>(peer.valueOr({}).uid));
            SendDone(stream, STATUS_ACCESS_DENIED, 0, nullptr, 0);
            continue;
        }
        std::lock_guard lock(mutex_);
        if (closing_) return;
        // Connections that ended are joined here, so that the list stays short.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (!it->stream.valid() && it->thread.joinable()) {
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        connections_.push_back(Connection{std::move(stream), std::thread()});
        Connection* connection = &connections_.back();
        connection->thread = std::thread([this, connection] { Serve(connection); });
    }
}

void DeviceSocketServer::Serve(Connection* connection) {
    platform::LocalStream& stream = connection->stream;
    for (;;) {
        std::uint8_t header[wire::kRequestHeaderSize];
        if (!stream.readAll(header, sizeof header)) break;
        const std::uint32_t op = LoadWord(header);
        const std::uint32_t code = LoadWord(header + 4);
        const std::uint32_t in = LoadWord(header + 8);
        const std::uint32_t out = LoadWord(header + 12);

        Irp irp;
        bool valid = true;
        switch (op) {
            case wire::kOpRead:
                irp.major = MajorFunction::Read;
                irp.length = out;
                valid = in == 0;
                break;
            case wire::kOpWrite:
                irp.major = MajorFunction::Write;
                valid = in <= wire::kMaximumWriteLength;
                break;
            case wire::kOpIoControl:
                irp.major = MajorFunction::DeviceControl;
                irp.ioControlCode = code;
                irp.inputLength = in;
                irp.outputLength = out;
                valid = in <= wire::kMaximumIoControlBuffer && out <= wire::kMaximumIoControlBuffer;
                break;
            default: valid = false; break;
        }
        if (!valid) {
            // The input that follows cannot be trusted to frame the next request.
            SendDone(stream, STATUS_INVALID_PARAMETER, 0, nullptr, 0);
            break;
        }
        if (irp.major == MajorFunction::Write) {
            irp.writeData.resize(in);
            if (in > 0 && !stream.readAll(irp.writeData.data(), in)) break;
        } else if (irp.major == MajorFunction::DeviceControl) {
            irp.systemBuffer.assign(std::max(in, out), 0);
            if (in > 0 && !stream.readAll(irp.systemBuffer.data(), in)) break;
        }

        StreamSink sink(stream);
        if (irp.major == MajorFunction::Read) irp.readSink = &sink;
        CallDriver(&device_, &irp);
        irp.completed.Wait();

        bool sent = irp.major != MajorFunction::Read || sink.Flush();
        std::uint32_t length = 0;
        if (irp.major == MajorFunction::DeviceControl)
            length = static_cast<std::uint32_t>(std::min<std::size_t>({irp.information, out, irp.systemBuffer.size()}));
        sent = sent && SendDone(stream, irp.status, static_cast<std::uint32_t>(irp.information),
                                irp.systemBuffer.data(), length);
        if (!sent) break;
    }
    std::lock_guard lock(mutex_);
    if (!closing_) stream.close();
}

std::unique_ptr<UserLink> SocketLinkFactory::CreateLink(const std::string& name, DeviceObject& device,
                                                        NTSTATUS& status) {
    auto server = std::make_unique<DeviceSocketServer>(device, options_);
    std::string error;
    if (!server->Open(name, status, error)) {
        DriverLog("%s", error.c_str());
        return nullptr;
    }
    return server;
}

}  // namespace usb2ykw
