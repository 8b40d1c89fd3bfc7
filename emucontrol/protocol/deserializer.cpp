/*
 * Reads the values that responses are built from: a byte, a boolean, a length-prefixed big-endian
 * integer and a length-prefixed text, each through exact reads on the stream's connection.
 */
#include <algorithm>
#include <cstring>

#include "emucontrol/protocol/serial_stream.h"
#include "platform/bytes/big_endian.h"

namespace emucontrol {

namespace Deserializer {

// The result of the read is ignored; a short read shows only through the stream's state, which
// callers check with Good.
SerialStream& ReadByte(SerialStream& stream, uint8_t& value) {
    stream.GetConnection()->Read(&value, 1, true, nullptr);
    return stream;
}

SerialStream& ReadBoolean(SerialStream& stream, bool& value) {
    uint8_t byte = 0;
    ReadByte(stream, byte);
    value = byte != 0;
    return stream;
}

SerialStream& ReadInteger(SerialStream& stream, uint32_t& value) {
    value = 0;
    uint8_t count = 0;
    ReadByte(stream, count);
    if (!stream.Good()) return stream;
    if (count > 4) {  // no room for more than four bytes: the peer broke the encoding
        stream.Fail();
        return stream;
    }
    uint8_t bytes[4] = {};
    // For example, a count of 2 followed by 0x01 0x02 is read as the big-endian number 0x0102,
    // which is 258.
    if (count) stream.GetConnection()->Read(bytes, count, true, nullptr);
    value = platform::bigendian::load(bytes, count);
    return stream;
}

SerialStream& ReadTextField(SerialStream& stream, char* field, size_t fieldSize) {
    uint32_t length = 0;
    ReadInteger(stream, length);
    if (!stream.Good()) return stream;
    if (length > kMaxPeerTextLength) {
        stream.Fail();
        return stream;
    }
    // Every byte of the text is read so the next value starts in place, but at most fieldSize-1
    // are stored: a 200-byte text read into a 128-byte field keeps 127.
    const size_t keep = fieldSize ? std::min<size_t>(length, fieldSize - 1) : 0;
    for (uint32_t i = 0; i < length && stream.Good(); ++i) {
        uint8_t byte = 0;
        ReadByte(stream, byte);
        if (i < keep) field[i] = static_cast<char>(byte);
    }
    return stream;
}

}  // namespace Deserializer

}  // namespace emucontrol
