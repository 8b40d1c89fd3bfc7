// The protocol's value encoding over a connection: integers as a count byte and that many
// bytes, most significant first; single bytes; booleans; length-prefixed texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "emucontrol/protocol/connection.h"

namespace emucontrol {

// The longest text accepted from the peer; a longer announced length fails the stream.
inline constexpr uint32_t kMaxPeerTextLength = 65536;

class SerialStream {
public:
    explicit SerialStream(Connection* connection) : connection_(connection) {}
    Connection* GetConnection() const { return connection_; }
    // Good while the connection's status reports no failure.
    bool Good() const { return connection_ && connection_->status && !connection_->status->IsFailed(); }
    // Marks the stream failed (the connection's failed bit): a peer broke the protocol.
    void Fail();

private:
    Connection* connection_;  // not owned
};

// The encoder (writes chain: stream << a << b << Flush).
namespace Serializer {
struct Integer {
    uint32_t value;
};
struct Count {
    uint32_t n;
};
struct Byte {
    uint8_t value;
};
struct Text {
    std::string_view text;
};
struct FlushTag {};
inline constexpr FlushTag Flush{};
}  // namespace Serializer

SerialStream& operator<<(SerialStream& stream, Serializer::Integer value);
SerialStream& operator<<(SerialStream& stream, Serializer::Count count);
SerialStream& operator<<(SerialStream& stream, Serializer::Byte value);
SerialStream& operator<<(SerialStream& stream, Serializer::Text text);
SerialStream& operator<<(SerialStream& stream, Serializer::FlushTag);

// The decoder. Each read asks the connection for exactly the bytes it needs; callers test the
// stream's goodness after a value or a message.
namespace Deserializer {
// An integer of 0 to 4 bytes; a larger count fails the stream and gives 0.
SerialStream& ReadInteger(SerialStream& stream, uint32_t& value);
SerialStream& ReadBoolean(SerialStream& stream, bool& value);
SerialStream& ReadByte(SerialStream& stream, uint8_t& value);
// A text whose length comes first. At most fieldSize - 1 bytes are stored in `field`, which is
// left zero-filled behind them; the rest is read and dropped. A length above kMaxPeerTextLength
// fails the stream.
SerialStream& ReadTextField(SerialStream& stream, char* field, size_t fieldSize);
}  // namespace Deserializer

}  // namespace emucontrol
