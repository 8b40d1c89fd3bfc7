// What travels on a device's socket between a client and the daemon. All numbers are
// little-endian 32-bit words.
//
// Request: operation, I/O control code (0 unless an I/O control), input length, output length;
// then the input bytes (a write's data, an I/O control's input buffer). A read gives its length as
// the output length.
// Answer: zero or more data frames (kind 1, length, bytes: a read's bytes in order, streamed as
// they arrive), then one done frame (kind 2, status, information, length, bytes: the output
// buffer of an I/O control, empty otherwise).
#pragma once

#include <cstdint>

namespace usb2ykw::wire {

inline constexpr std::uint32_t kOpRead = 1;
inline constexpr std::uint32_t kOpWrite = 2;
inline constexpr std::uint32_t kOpIoControl = 3;

inline constexpr std::uint32_t kFrameData = 1;
inline constexpr std::uint32_t kFrameDone = 2;

inline constexpr std::uint32_t kRequestHeaderSize = 16;

// Limits the daemon enforces on what a client asks for. Reads are streamed and have no limit
// beyond their 32-bit length.
inline constexpr std::uint32_t kMaximumWriteLength = 64u << 20;
inline constexpr std::uint32_t kMaximumIoControlBuffer = 1u << 20;
// Largest data frame the daemon sends.
inline constexpr std::uint32_t kMaximumDataFrame = 64u << 10;

}  // namespace usb2ykw::wire
