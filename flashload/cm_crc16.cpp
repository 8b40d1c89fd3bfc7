/*
 * Computes the CRC with a 256-entry table built at compile time, so each input byte costs one
 * lookup, one shift and one XOR.
 */
#include "flashload/cm_crc16.h"

#include <array>

namespace flashpush {

namespace {

constexpr std::array<uint16_t, 256> make_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Each entry is the register after the byte value, placed in the high byte, is shifted
        // through eight polynomial steps.
        uint16_t value = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = make_table();

}  // namespace

uint16_t crc16(const uint8_t* bytes, size_t count, uint16_t initial) {
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        // The register's high byte XOR the next input byte picks the entry, while the low byte
        // shifts up to meet it.
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

}  // namespace flashpush
