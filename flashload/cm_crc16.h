// CRC-16 with polynomial 0x1021, most significant bit first, no reflection, no final XOR:
// CRC-16/XMODEM when the initial value is 0. Calls chain by passing the previous result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flashpush {

uint16_t crc16(const uint8_t* bytes, size_t count, uint16_t initial);

}  // namespace flashpush
