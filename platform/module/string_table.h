// String tables: id -> text, compiled into each program or shared library (section "kit_strings")
// and readable by the module itself from memory or by anyone from the module's file.
//
// Define entries at namespace scope in any source file of the module:
//     KIT_STRING(26368, "PCMountedDVDDriveLetter");
// Every entry of every object file linked into the module belongs to its table. An object file in
// a static library is only linked when something references it, so put tables that must travel
// with a module into an OBJECT library (or the module's own sources). When an id occurs twice, the
// first entry in link order counts.
#pragma once

#include "platform/base/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

inline constexpr std::uint32_t kStringRecordMagic = 0x5254534B;  // "KSTR"

// Stored form of one entry (host byte order): magic, id, length, text padded with zeros to a
// multiple of four bytes (at least one zero).
template <std::size_t N>
struct StringRecord {
    std::uint32_t magic;
    std::uint32_t id;
    std::uint32_t length;
    char text[(N + 3) & ~std::size_t(3)];
};

class StringTable {
public:
    // Parses a "kit_strings" section's bytes. Damaged data ends the parse (what came before stays).
    static StringTable fromSection(const unsigned char* begin, const unsigned char* end);
    // Reads the table from a program or shared library file without loading it. A failure when the
    // file cannot be read or is no ELF file; a file without a table gives an empty table.
    static Result<StringTable> fromFile(const std::string& path);

    // The text of `id`, or null.
    const std::string* find(std::uint32_t id) const;
    // As the classic string loader: copies at most size-1 characters and a terminating zero into
    // `buffer` and returns the number copied; 0 when the id is missing (buffer gets "" if size>0).
    std::size_t load(std::uint32_t id, char* buffer, std::size_t size) const;
    // The text of `id`, or "" when missing.
    std::string text(std::uint32_t id) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::uint32_t, std::string> entries_;
};

}  // namespace platform

// NOLINTBEGIN(bugprone-reserved-identifier): the linker gives a section's bounds these names
extern "C" {
extern const unsigned char __start_kit_strings[] __attribute__((weak, visibility("hidden")));
extern const unsigned char __stop_kit_strings[] __attribute__((weak, visibility("hidden")));
}
// NOLINTEND(bugprone-reserved-identifier)

namespace platform {
// The string table of the module whose code calls this (parsed once per calling source file).
static inline const StringTable& ownStringTable() {
    static const StringTable table = StringTable::fromSection(__start_kit_strings, __stop_kit_strings);
    return table;
}
}  // namespace platform

#define KIT_STRING_CONCAT_INNER(a, b) a##b
#define KIT_STRING_CONCAT(a, b) KIT_STRING_CONCAT_INNER(a, b)
#define KIT_STRING(id, literal)                                                                                        \
    [[gnu::used, gnu::section("kit_strings"), gnu::aligned(4)]] static const ::platform::StringRecord<sizeof(literal)> \
    KIT_STRING_CONCAT(kit_string_record_, __COUNTER__) = {::platform::kStringRecordMagic, (id), sizeof(literal) - 1,   \
                                                          literal}
