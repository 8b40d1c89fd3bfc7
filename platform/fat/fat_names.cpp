#include "platform/fat/fat_names.h"

#include <bit>
#include <cstring>

#include "platform/text/ascii.h"

namespace platform::fat {

std::string shortNameText(const uint8_t* name11, uint8_t caseFlags) {
    std::string text;
    appendShortNameText(text, name11, caseFlags);
    return text;
}

void appendShortNameText(std::string& out, const uint8_t* name11, uint8_t caseFlags) {
    char text[kMaxShortNameText];
    const char* end = putShortNameText(text, name11, caseFlags);
    out.append(text, static_cast<size_t>(end - text));
}

char* putShortNameText(char* out, const uint8_t* name11, uint8_t caseFlags) {
    // "NAME.EXT" from the blank-padded 8 and 3 bytes: the dot only before an extension.
    size_t baseEnd = 8;
    while (baseEnd > 0 && name11[baseEnd - 1] == ' ') --baseEnd;
    size_t extEnd = 11;
    while (extEnd > 8 && name11[extEnd - 1] == ' ') --extEnd;
    std::memcpy(out, name11, baseEnd);
    if (baseEnd > 0 && name11[0] == 0x05) out[0] = static_cast<char>(0xE5);
    if (caseFlags & 0x08)
        for (size_t i = 0; i < baseEnd; ++i) out[i] = ascii::toLower(out[i]);
    char* at = out + baseEnd;
    if (extEnd > 8) {
        *at++ = '.';
        for (size_t i = 8; i < extEnd; ++i) {
            const auto c = static_cast<char>(name11[i]);
            *at++ = (caseFlags & 0x10) ? ascii::toLower(c) : c;
        }
    }
    return at;
}

uint8_t shortNameChecksum(const uint8_t* name11) {
    // Each step turns the sum right by one bit and adds the next byte: one rotation and one addition
    // a byte (every long name's check costs this: imgforge_100000_over_fat_walk).
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(std::rotr(sum, 1) + name11[i]);
    return sum;
}

// Writes the UTF-8 form of a code point at `out`; the number of bytes written (1 to 4).
static size_t PutUtf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::string utf16ToUtf8(const char16_t* units, size_t count) {
    std::string out;
    appendUtf8(out, units, count);
    return out;
}

void appendUtf8(std::string& out, const char16_t* units, size_t count) {
    // The usual name is all ASCII and as long as a long name can be: one byte a unit.
    char ascii[260];
    if (count <= sizeof ascii) {
        size_t i = 0;
        for (; i < count && units[i] < 0x80; ++i) ascii[i] = static_cast<char>(units[i]);
        if (i == count) {
            out.append(ascii, count);
            return;
        }
    }
    // At most three bytes a unit: a pair of surrogates (two units) makes four.
    const size_t start = out.size();
    out.resize(start + count * 3);
    size_t length = start;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            uint32_t low = units[++i];
            length += PutUtf8(&out[length], 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            length += PutUtf8(&out[length], 0xFFFD);
        } else {
            length += PutUtf8(&out[length], u);
        }
    }
    out.resize(length);
}

}  // namespace platform::fat
