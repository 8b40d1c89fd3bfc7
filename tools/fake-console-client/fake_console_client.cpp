#include "tools/fake-console-client/fake_console_client.h"
#include "platform/bytes/big_endian.h"

#include <cstring>

namespace fake_console {

namespace net = platform::net;

Bytes magic() { return Bytes{0x89, 0xAB, 0xCD, 0xEF}; }

Bytes file_header(const std::string& name, uint32_t length, uint32_t append) {
    Bytes out = magic();
    uint8_t field[32] = {0};
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a fixed field, zero-padded, full names unterminated
    std::memcpy(field, name.data(), name.size() < 32 ? name.size() : 32);
    out.insert(out.end(), field, field + 32);
    platform::bigendian::append32(out, length);
    platform::bigendian::append32(out, append);
    return out;
}

Bytes file_message(const std::string& name, const Bytes& data, uint32_t append) {
    Bytes out = file_header(name, static_cast<uint32_t>(data.size()), append);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes text_header(uint32_t length) {
    Bytes out = magic();
    platform::bigendian::append32(out, length);
    return out;
}

Bytes text_message(const std::string& text) {
    Bytes out = text_header(static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

bool ConsoleClient::connect(uint16_t port) {
    socket_ = net::connectTcp("127.0.0.1", port, 5000).valueOr(platform::net::Socket());
    return socket_.valid();
}

bool ConsoleClient::send(const Bytes& bytes) { return send(bytes.data(), bytes.size()); }

bool ConsoleClient::send(const void* data, size_t length) { return net::sendAll(socket_, data, length, 30000).ok(); }

bool ConsoleClient::finish(int timeout_ms) {
    // A server that dropped the connection with bytes of ours unread has reset it, and then the
    // shutdown itself fails: the reading below tells a dropped connection either way.
    platform::ignoreStatus(net::shutdownSocket(socket_, net::Direction::Send));
    return wait_dropped(timeout_ms);
}

bool ConsoleClient::wait_dropped(int timeout_ms) {
    char scrap[256];
    for (;;) {
        const platform::Result<size_t> got = net::recvSome(socket_, scrap, sizeof scrap, timeout_ms);
        if (got.code() == platform::StatusCode::Closed) {
            return true;
        }
        if (!got) {
            // A reset also means the server has dropped the connection.
            return got.code() == platform::StatusCode::Failed;
        }
    }
}

void ConsoleClient::close() { socket_.reset(); }

}  // namespace fake_console
