// ASCII case folding and case-insensitive comparison of byte strings, the hashes of the unordered
// containers keyed by them, and the blank bytes that readers of text files trim.
//
// Only the letters A-Z and a-z fold; every other byte, 0x80 and above included, stands for itself.
// No result depends on the C or C++ locale: std::tolower, std::isspace and strcasecmp do (a Turkish
// locale folds 'I' to a dotless i, a Latin-1 locale folds 0xC9 to 0xE9 and may count 0xA0 as a
// space), which is wrong for names in files, settings and protocols.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ascii {

constexpr char toLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The same for one UTF-16 unit (what a QChar holds): only A-Z and a-z fold.
constexpr char16_t toLower(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
constexpr char16_t toUpper(char16_t c) noexcept {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Negative, zero or positive like strcmp: the case-folded bytes compared as unsigned values, and a
// text that is a prefix of the other first.
constexpr int compareIgnoringCase(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;  // most bytes compared are equal: no folding for them
        const auto x = static_cast<unsigned char>(toLower(a[i]));
        const auto y = static_cast<unsigned char>(toLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i])) return false;
    }
    return true;
}

constexpr bool lessIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return compareIgnoringCase(a, b) < 0;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && equalIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Position of the first occurrence of `needle` in `text` at or after `from`, or npos. An empty
// needle is found at `from` while `from` is inside the text or at its end.
constexpr std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0) noexcept {
    if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (equalIgnoringCase(text.substr(at, needle.size()), needle)) return at;
    }
    return std::string_view::npos;
}

// The blanks of a line: space and tab (isblank in the "C" locale).
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
// White space as isspace has it in the "C" locale: the blanks, line feed, carriage return,
// vertical tab and form feed.
constexpr bool isSpace(char c) noexcept { return isBlank(c) || (c >= '\n' && c <= '\r'); }

// The text without the blanks at its start and end.
constexpr std::string_view trimBlanks(std::string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}
// The text without the white space at its start and end.
constexpr std::string_view trimSpace(std::string_view text) noexcept {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

inline void lowerInPlace(std::string& text) noexcept {
    for (char& c : text) c = toLower(c);
}

inline std::string lowerCopy(std::string_view text) {
    std::string out(text);
    lowerInPlace(out);
    return out;
}

// Strict weak ordering by compareIgnoringCase, for ordered containers and sorts; transparent, so
// that a std::map<std::string, T, LessIgnoringCase> can be searched with a string_view.
struct LessIgnoringCase {
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const noexcept {
        return compareIgnoringCase(a, b) < 0;
    }
};

namespace detail {

// The text's bytes taken eight at a time (the last word filled with zeros), each word passed
// through `fold` and mixed in; the length goes in first, so that texts differing only in trailing
// zero bytes differ. The high bits are folded into the low ones at the end, so that a table that
// picks its slot with the low bits alone tells apart texts that differ only in the high bits of a
// byte.
template <class Fold>
std::uint64_t hashWords(std::string_view text, Fold fold) noexcept {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = (0xCBF29CE484222325ull ^ text.size()) * kMultiplier;
    std::size_t at = 0;
    const auto mix = [&](std::uint64_t word) {
        hash = (hash ^ fold(word)) * kMultiplier;
        hash ^= hash >> 29;
    };
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        mix(word);
    }
    if (at < text.size()) {
        // The last bytes as a word of their own: in a text of eight bytes or more they are the high
        // bytes of its last eight (read at once, the bytes taken already shifted out).
        const std::size_t rest = text.size() - at;
        std::uint64_t word = 0;
        if (std::endian::native == std::endian::little && text.size() >= 8) {
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            word >>= 8 * (8 - rest);
        } else {
            for (std::size_t i = 0; i < rest; ++i)
                word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
        }
        mix(word);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return hash;
}

// The eight bytes of a word with A-Z made a-z and every other byte as it is.
constexpr std::uint64_t lowerWord(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = word & ~kHigh;
    // A byte's high bit: set when its low seven bits are at least 'A', and when they are above 'Z';
    // a byte of 0x80 or more is never a letter.
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = atLeastA & ~aboveZ & ~word & kHigh;
    return word | (upper >> 2);  // 0x80 >> 2 is the case bit 0x20
}

}  // namespace detail

// Hash and equality by the case-folded bytes, for unordered containers keyed without regard to
// case; transparent, so that a container keyed by std::string can be searched with a string_view.
// Two texts equal without regard to case have the same hash.
struct HashIgnoringCase {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(
            detail::hashWords(text, [](std::uint64_t word) { return detail::lowerWord(word); }));
    }
};

struct EqualIgnoringCase {
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const noexcept { return equalIgnoringCase(a, b); }
};

// The exact bytes' hash, case counting; transparent like HashIgnoringCase, for a container keyed by
// std::string with std::equal_to<> and searched with a string_view.
struct HashExact {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(detail::hashWords(text, [](std::uint64_t word) { return word; }));
    }
};

}  // namespace platform::ascii
