#pragma once

// The argument block of bi2.bin: N, then the offsets of the N strings and a 0, padding to a multiple
// of 4, then the strings themselves, each with its NUL, the last NUL being the file's last byte.

#include <cstdint>
#include <vector>

namespace bootinfo {

// The lowest offset the block may start at.
constexpr int kLowestArgumentBlock = 0x1000;

// Zeroes a previous block: when the word at offset 8 is between 1 and 8191, every byte from that
// offset to the end.
void ClearArgumentBlock(std::uint8_t* buffer);

// Lays the block for firstArg and gameArgs (in order) into buffer (kBootInfoSize bytes) and sets the
// word at offset 8 to its offset. False, with buffer unchanged, when the block would start below
// kLowestArgumentBlock.
bool PackArgumentBlock(std::uint8_t* buffer, const char* firstArg, const std::vector<const char*>& gameArgs);

}  // namespace bootinfo
