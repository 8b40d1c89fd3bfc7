// The adapter's user-mode interface: its ten I/O control codes and their buffers. Numbers in the
// buffers are little-endian 32-bit words (host order).
#pragma once

#include <cstdint>

namespace usb2ykw {

// Device type 0x22 goes into bits 16 and up of every code below.
inline constexpr std::uint32_t FILE_DEVICE_UNKNOWN = 0x22;
inline constexpr std::uint32_t METHOD_BUFFERED = 0;
inline constexpr std::uint32_t FILE_ANY_ACCESS = 0;

// Packs a code as type << 16 | access << 14 | function << 2 | method.
constexpr std::uint32_t CTL_CODE(std::uint32_t deviceType, std::uint32_t function, std::uint32_t method,
                                 std::uint32_t access) {
    // For example, function 0x800 gives (0x22 << 16) | (0x800 << 2) = 0x222000, and 0x801 gives
    // 0x222004.
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

// All ten codes use buffered transfer and any access, so they differ only in their function
// number.
constexpr std::uint32_t Usb2ykwCode(std::uint32_t function) {
    return CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_ANY_ACCESS);
}

// Function numbers run from 0x800 to 0x809, one code each.
inline constexpr std::uint32_t IOCTL_USB2YKW_VENDOR_REQUEST = Usb2ykwCode(0x800);
inline constexpr std::uint32_t IOCTL_USB2YKW_SET_MS_TIMEOUT = Usb2ykwCode(0x801);
inline constexpr std::uint32_t IOCTL_USB2YKW_SET_WRITE_OFFSET = Usb2ykwCode(0x802);
inline constexpr std::uint32_t IOCTL_USB2YKW_SET_READ_OFFSET = Usb2ykwCode(0x803);
inline constexpr std::uint32_t IOCTL_USB2YKW_READ_STATUS = Usb2ykwCode(0x804);
inline constexpr std::uint32_t IOCTL_USB2YKW_INIT_DEVICE = Usb2ykwCode(0x805);
inline constexpr std::uint32_t IOCTL_USB2YKW_RESET_PIPE = Usb2ykwCode(0x806);
inline constexpr std::uint32_t IOCTL_USB2YKW_WRITE_EEPROM = Usb2ykwCode(0x807);
inline constexpr std::uint32_t IOCTL_USB2YKW_READ_EEPROM = Usb2ykwCode(0x808);
inline constexpr std::uint32_t IOCTL_USB2YKW_SEND_FPGA = Usb2ykwCode(0x809);

// The input of IOCTL_USB2YKW_VENDOR_REQUEST: 8 bytes, then wLength bytes of data for a
// host-to-device request.
struct VendorRequestHeader {
    // The header is laid out in the order of a USB setup packet minus its first byte: request, one
    // unused byte, then value, index and length.
    std::uint8_t bRequest = 0;
    std::uint8_t unused = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    // wLength is the count of data bytes that follow the header for a host-to-device request.
    std::uint16_t wLength = 0;
};
// Checks that the fields pack into exactly 8 bytes with no padding, matching
// kVendorRequestHeaderSize.
static_assert(sizeof(VendorRequestHeader) == 8);

inline constexpr std::uint32_t kVendorRequestHeaderSize = 8;

// Little-endian words in I/O control buffers.
inline std::uint32_t LoadWord(const std::uint8_t* p) {
    // Built byte by byte, so the result does not depend on the host's byte order or on p being
    // aligned. For example, bytes 01 00 02 00 load as 0x00020001.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
// The inverse of LoadWord: the lowest byte goes first.
inline void StoreWord(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}
// For example, bytes 34 12 load as 0x1234.
inline std::uint16_t LoadHalf(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void StoreHalf(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the 8-byte wire layout field by field instead of copying the struct, so the host's layout
// does not matter.
inline void StoreVendorRequestHeader(std::uint8_t* p, const VendorRequestHeader& h) {
    p[0] = h.bRequest;
    p[1] = h.unused;
    StoreHalf(p + 2, h.wValue);
    StoreHalf(p + 4, h.wIndex);
    StoreHalf(p + 6, h.wLength);
}
// Reads the same layout back; p must point at 8 readable bytes.
inline VendorRequestHeader LoadVendorRequestHeader(const std::uint8_t* p) {
    return {p[0], p[1], LoadHalf(p + 2), LoadHalf(p + 4), LoadHalf(p + 6)};
}

}  // namespace usb2ykw
