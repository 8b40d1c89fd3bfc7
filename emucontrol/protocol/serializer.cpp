/*
 * Encodes protocol values onto a connection and marks a stream failed. Every integer goes out as a
 * count byte of 4 followed by its four bytes, most significant first, whatever its size. A text is
 * that length integer followed by one single-byte write per character. Nothing is sent until the
 * Flush tag asks the connection for it.
 */
#include <cstdio>
#include <cstdlib>

#include "emucontrol/protocol/consistency_check.h"
#include "emucontrol/protocol/serial_stream.h"
#include "platform/bytes/big_endian.h"

namespace emucontrol {

// Only a ConnectionStatusP status can be marked. Any other status, or no connection, leaves the
// stream as it was.
void SerialStream::Fail() {
    if (auto* status = dynamic_cast<ConnectionStatusP*>(connection_ ? connection_->status : nullptr))
        status->SetState(2);
}

SerialStream& operator<<(SerialStream& stream, Serializer::Count count) {
    const unsigned n = count.n;
    KIT_CONSISTENCY_CHECK(n < 256);
    uint8_t byte = static_cast<uint8_t>(count.n);
    stream.GetConnection()->Write(&byte, 1);
    return stream;
}

SerialStream& operator<<(SerialStream& stream, Serializer::Integer value) {
    stream << Serializer::Count{4};
    uint8_t bytes[4];
    platform::bigendian::store32(bytes, value.value);
    stream.GetConnection()->Write(bytes, 4);
    return stream;
}

SerialStream& operator<<(SerialStream& stream, Serializer::Byte value) {
    stream.GetConnection()->Write(&value.value, 1);
    return stream;
}

SerialStream& operator<<(SerialStream& stream, Serializer::Text text) {
    stream << Serializer::Integer{static_cast<uint32_t>(text.text.size())};
    for (char c : text.text) stream << Serializer::Byte{static_cast<uint8_t>(c)};
    return stream;
}

SerialStream& operator<<(SerialStream& stream, Serializer::FlushTag) {
    stream.GetConnection()->Flush();
    return stream;
}

}  // namespace emucontrol
