// How the driver addresses the target's SRAM through the adapter and splits its transfers.
#pragma once

#include <cstdint>
#include <vector>

namespace usb2ykw {

inline constexpr std::uint32_t kMaximumPieceSize = 4096;      // largest bulk transfer
inline constexpr std::uint32_t kMaximumReadBlock = 0xF00000;  // largest announced read (24 bits)

struct SramAddress {
    std::uint16_t addressWord;  // wValue of requests 0x0B and 0x0C
    std::uint16_t pageIndex;    // wIndex: the page in the high byte
};

// Page := A / 16384, taken as 1 when 0; address word := A below 0x4000, else
// 0x4000 + (A AND 0x3FFF); wIndex := (page AND 0xFF) * 256.
constexpr SramAddress SramAddressOf(std::uint32_t a) {
    std::uint32_t page = a >> 14;
    if (page == 0) page = 1;
    const std::uint32_t word = a < 0x4000 ? a : ((a & 0x7FFF) | 0x4000);
    return {static_cast<std::uint16_t>(word), static_cast<std::uint16_t>((page & 0xFF) << 8)};
}

// wValue and wIndex of request 0x0D announcing a read block of `length` bytes.
struct ReadAnnouncement {
    std::uint16_t value;  // bits 0-15
    std::uint16_t index;  // bits 16-23, times 256
};
constexpr ReadAnnouncement AnnouncementOf(std::uint32_t length) {
    return {static_cast<std::uint16_t>(length & 0xFFFF), static_cast<std::uint16_t>(((length >> 16) & 0xFF) << 8)};
}

// The sizes a length is cut into, each at most `limit`.
inline std::vector<std::uint32_t> SplitLength(std::uint32_t length, std::uint32_t limit) {
    std::vector<std::uint32_t> pieces;
    while (length > 0) {
        const std::uint32_t piece = length < limit ? length : limit;
        pieces.push_back(piece);
        length -= piece;
    }
    return pieces;
}

}  // namespace usb2ykw
