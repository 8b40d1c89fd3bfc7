#include "driver/device_server.h"

#include "driver/driver_log.h"
#include "driver/send_queue.h"
#include "driver/usb2ykw_ioctl.h"
#include "driver/wire_protocol.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <vector>

namespace usb2ykw {

namespace {

// The answer's bytes go out unless the client takes none of them for `idleMs`.
bool SendDone(platform::LocalStream& stream, int idleMs, NTSTATUS status, std::uint32_t information,
              const std::uint8_t* data, std::uint32_t length) {
    std::uint8_t frame[16];
    StoreWord(frame, wire::kFrameDone);
    StoreWord(frame + 4, status);
    StoreWord(frame + 8, information);
    StoreWord(frame + 12, length);
    return stream.writeAll(frame, sizeof frame, idleMs) && (length == 0 || stream.writeAll(data, length, idleMs));
}

// What a request's buffer may grow by at a time: at least this much, at most what already arrived,
// so that memory follows the bytes a client really sent.
constexpr std::size_t kFirstInputPiece = 64u << 10;

// The part of a request buffer charged to the device's budget: small requests (the I/O controls
// of every day) are never refused for the large ones of others.
std::size_t Chargeable(std::size_t size) { return size > kFirstInputPiece ? size - kFirstInputPiece : 0; }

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
                      static_cast<unsigned>(peer ? peer->uid : 0));
            SendDone(stream, options_.stallLimitMs, STATUS_ACCESS_DENIED, 0, nullptr, 0);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (closing_) return;
        }
        if (!Admit(stream, peer->pid)) {
            // A fresh stream takes the 16 bytes of the answer without waiting.
            SendDone(stream, options_.stallLimitMs, STATUS_INSUFFICIENT_RESOURCES, 0, nullptr, 0);
        }
    }
}

bool DeviceSocketServer::MayGiveWay(const Connection& connection, Clock::time_point now) const {
    if (connection.displaced || !connection.listening) return false;
    if (connection.heard && now - connection.lastByte < std::chrono::milliseconds(options_.graceMs)) return false;
    return connection.stream.bytesWaiting() == 0;
}

bool DeviceSocketServer::Admit(platform::LocalStream& stream, pid_t peer) {
    std::lock_guard lock(mutex_);
    // Connections that ended are joined here, so that the list stays short. One whose place went
    // to a new client holds none while it ends.
    std::size_t active = 0;
    std::map<pid_t, unsigned> places;  // by peer process
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->stream.valid() && it->thread.joinable()) {
            it->thread.join();
            it = connections_.erase(it);
            continue;
        }
        if (!it->displaced) {
            ++active;
            ++places[it->peer];
        }
        ++it;
    }
    const Clock::time_point now = Clock::now();
    if (active >= options_.maximumConnections) {
        // A connection that never sent a byte goes before any that did; of those, one of the peer
        // that holds the most places (a client that opens many without sending cannot push out
        // one that is about to send), then the oldest; of the others, the one quiet longest.
        auto goesBefore = [&](const Connection& a, const Connection& b) {
            if (a.heard != b.heard) return !a.heard;
            if (a.heard) return a.lastByte < b.lastByte;
            if (places[a.peer] != places[b.peer]) return places[a.peer] > places[b.peer];
            return a.accepted < b.accepted;
        };
        Connection* chosen = nullptr;
        for (Connection& c : connections_) {
            if (MayGiveWay(c, now) && (!chosen || goesBefore(c, *chosen))) chosen = &c;
        }
        if (!chosen) {
            DriverLog("%s: refused a client: all %u clients are busy or were heard from lately", device_.name.c_str(),
                      options_.maximumConnections);
            return false;
        }
        // Its thread sees the end of its stream and ends; a request it had begun is dropped.
        chosen->displaced = true;
        chosen->stream.shutdown();
        DriverLog("%s: closed a client that had sent nothing for %lld ms, to serve a new one", device_.name.c_str(),
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             now - (chosen->heard ? chosen->lastByte : chosen->accepted))
                                             .count()));
    }
    try {
        connections_.push_back(Connection{std::move(stream), std::thread(), peer, now, true, false, now, false});
    } catch (const std::bad_alloc&) {
        return false;
    }
    Connection* connection = &connections_.back();
    try {
        connection->thread = std::thread([this, connection] { Serve(connection); });
    } catch (const std::exception&) {  // no memory or no thread to be had
        DriverLog("%s: refused a client: no thread can be started for it", device_.name.c_str());
        stream = std::move(connection->stream);
        connections_.pop_back();
        return false;
    }
    return true;
}

bool DeviceSocketServer::Charge(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes > options_.requestBudget - std::min(charged_, options_.requestBudget)) return false;
    charged_ += bytes;
    return true;
}

void DeviceSocketServer::Refund(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    charged_ -= std::min(charged_, bytes);
}

platform::Status DeviceSocketServer::Receive(Connection& connection, void* buffer, std::size_t length,
                                             bool betweenRequests) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    int timeoutMs = betweenRequests ? -1 : options_.stallLimitMs;
    while (length > 0) {
        const platform::Result<std::size_t> n = connection.stream.readSome(p, length, timeoutMs);
        if (!n) return n.status();
        {
            std::lock_guard lock(mutex_);
            connection.heard = true;
            connection.lastByte = Clock::now();
        }
        p += *n;
        length -= *n;
        timeoutMs = options_.stallLimitMs;
    }
    return {};
}

bool DeviceSocketServer::BeginServing(Connection& connection) {
    std::lock_guard lock(mutex_);
    if (connection.displaced) return false;
    connection.listening = false;
    return true;
}

void DeviceSocketServer::EndServing(Connection& connection) {
    std::lock_guard lock(mutex_);
    connection.listening = true;
}

bool DeviceSocketServer::ReceiveInput(Connection& connection, Irp& irp, std::uint32_t in, std::uint32_t out,
                                      std::size_t& charged, NTSTATUS& status) {
    status = STATUS_INSUFFICIENT_RESOURCES;
    std::vector<std::uint8_t>& buffer = irp.major == MajorFunction::Write ? irp.writeData : irp.systemBuffer;
    // An I/O control's output buffer must be there before the handler runs (at most 1 MiB).
    const std::size_t first = irp.major == MajorFunction::DeviceControl ? out : 0;
    const std::size_t total = std::max<std::size_t>(in, first);
    std::size_t received = 0;
    try {
        for (;;) {
            const std::size_t wanted =
                std::min(total, std::max({first, received + std::max(kFirstInputPiece, received)}));
            if (wanted > buffer.size()) {
                const std::size_t more = Chargeable(wanted) - Chargeable(buffer.size());
                if (!Charge(more)) {
                    DriverLog("%s: a request of %u bytes was refused: the device holds %zu bytes of requests already",
                              device_.name.c_str(), in, options_.requestBudget);
                    return false;
                }
                charged += more;
                buffer.resize(wanted, 0);
            }
            if (received >= in) return true;
            const std::size_t piece = std::min<std::size_t>(in, buffer.size()) - received;
            if (const platform::Status got = Receive(connection, buffer.data() + received, piece, false); !got) {
                // It stalled, or went away (or its place went to a new client).
                status = got == platform::StatusCode::TimedOut ? STATUS_IO_TIMEOUT : STATUS_CANCELLED;
                return false;
            }
            received += piece;
        }
    } catch (const std::bad_alloc&) {
        DriverLog("%s: a request of %u bytes was refused: no memory for it", device_.name.c_str(), in);
        return false;
    }
}

void DeviceSocketServer::Serve(Connection* connection) {
    platform::LocalStream& stream = connection->stream;
    for (;;) {
        std::uint8_t header[wire::kRequestHeaderSize];
        if (const platform::Status got = Receive(*connection, header, sizeof header, true); !got) {
            if (got == platform::StatusCode::TimedOut) {
                DriverLog("%s: closed a client that sent part of a request header and then nothing for %d ms",
                          device_.name.c_str(), options_.stallLimitMs);
                SendDone(stream, options_.stallLimitMs, STATUS_IO_TIMEOUT, 0, nullptr, 0);
            }
            break;
        }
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
            SendDone(stream, options_.stallLimitMs, STATUS_INVALID_PARAMETER, 0, nullptr, 0);
            break;
        }
        std::size_t charged = 0;
        NTSTATUS refused = STATUS_SUCCESS;
        if (irp.major != MajorFunction::Read && !ReceiveInput(*connection, irp, in, out, charged, refused)) {
            Refund(charged);
            if (refused == STATUS_IO_TIMEOUT) {
                DriverLog("%s: closed a client that sent part of a request and then nothing for %d ms",
                          device_.name.c_str(), options_.stallLimitMs);
            }
            // The rest of the input is not read, so the connection cannot go on.
            if (refused != STATUS_CANCELLED) SendDone(stream, options_.stallLimitMs, refused, 0, nullptr, 0);
            break;
        }
        if (!BeginServing(*connection)) {
            Refund(charged);
            break;
        }

        SendQueue queue(stream, options_.sendQueueLimit, options_.stallLimitMs);
        if (irp.major == MajorFunction::Read) irp.readSink = &queue;
        CallDriver(&device_, &irp);
        bool sent = irp.major != MajorFunction::Read || queue.SendUntilFinished();
        irp.completed.Wait();

        std::uint32_t length = 0;
        if (irp.major == MajorFunction::DeviceControl)
            length = static_cast<std::uint32_t>(std::min<std::size_t>({irp.information, out, irp.systemBuffer.size()}));
        sent = sent && SendDone(stream, options_.stallLimitMs, irp.status, static_cast<std::uint32_t>(irp.information),
                                irp.systemBuffer.data(), length);
        Refund(charged);
        // A client that took no byte of its answer for the stall limit is closed here too.
        if (!sent) break;
        EndServing(*connection);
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
