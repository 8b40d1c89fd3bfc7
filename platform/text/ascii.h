// ASCII case folding and case-insensitive comparison of byte strings, the hashes of the unordered
// containers keyed by them, and the blank bytes that readers of text files trim.
//
// Only the letters A-Z and a-z fold; every other byte, 0x80 and above included, stands for itself.
// No result depends on the C or C++ locale: std::tolower, std::isspace and strcasecmp do (a Turkish
// locale folds 'I' to a dotless i, a Latin-1 locale folds 0xC9 to 0xE9 and may count 0xA0 as a
// space), which is wrong for names in files, settings and protocols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ascii {

constexpr char toLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

// Hash and equality by the case-folded bytes, for unordered containers keyed without regard to
// case; transparent, so that a container keyed by std::string can be searched with a string_view.
// The high bits are folded into the low ones at the end, so that a table that picks its slot with
// the low bits alone tells apart names that differ only in the high bits of a byte.
struct HashIgnoringCase {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(toLower(c));
            hash *= 1099511628211ull;
        }
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        return static_cast<std::size_t>(hash);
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
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace platform::ascii
