// Name handling of FAT directories: 8.3 names, long-name pieces, comparison keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"

namespace platform::fat {

// The 11 name bytes of a short entry as "NAME.EXT" (upper case as stored; 0x05 lead byte restored
// to 0xE5). With `caseFlags` (byte 12 of the entry) the parts flagged lower case come back lower.
std::string shortNameText(const uint8_t* name11, uint8_t caseFlags = 0);
// The same appended to `out`.
void appendShortNameText(std::string& out, const uint8_t* name11, uint8_t caseFlags = 0);
// The same written at `out`, which has room for kMaxShortNameText bytes; returns the end.
inline constexpr size_t kMaxShortNameText = 12;  // "NAME1234.EXT"
char* putShortNameText(char* out, const uint8_t* name11, uint8_t caseFlags = 0);

// Checksum of a short name that its long-name pieces carry.
uint8_t shortNameChecksum(const uint8_t* name11);

// One UTF-16 code unit sequence as UTF-8 text; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const char16_t* units, size_t count);
// The same appended to `out`.
void appendUtf8(std::string& out, const char16_t* units, size_t count);

// Names compared as a directory compares them: ASCII letters without regard to case, every other
// byte as it is. Two names that are equal so have the same hash.
using NameHash = ascii::HashIgnoringCase;
using NameEqual = ascii::EqualIgnoringCase;

}  // namespace platform::fat
