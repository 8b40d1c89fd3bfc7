#include "platform/fat/fat_names.h"

#include "platform/text/ascii.h"

namespace platform::fat {

std::string shortNameText(const uint8_t* name11, uint8_t caseFlags) {
    auto part = [&](int from, int length, bool lower) {
        std::string text;
        for (int i = from; i < from + length; ++i) {
            char c = static_cast<char>(name11[i]);
            if (i == 0 && name11[0] == 0x05) c = static_cast<char>(0xE5);
            text += c;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (lower) ascii::lowerInPlace(text);
        return text;
    };
    std::string base = part(0, 8, (caseFlags & 0x08) != 0);
    std::string ext = part(8, 3, (caseFlags & 0x10) != 0);
    return ext.empty() ? base : base + "." + ext;
}

uint8_t shortNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name11[i]);
    return sum;
}

static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16ToUtf8(const char16_t* units, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            uint32_t low = units[++i];
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string nameKey(std::string_view name) { return ascii::lowerCopy(name); }

}  // namespace platform::fat
