// Version records: the fixed version numbers and named strings every kit module and program
// carries, embedded in its file (section "kit_version", made by kit_embed_version() of
// cmake/KitModule.cmake), readable from the file without loading it and from memory by the module
// itself.
#pragma once

#include "platform/base/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The thirteen fixed 32-bit words, in this order.
struct FixedVersionInfo {
    std::uint32_t signature = 0xFEEF04BD;
    std::uint32_t structVersion = 0x00010000;
    std::uint32_t fileVersionMS = 0;  // major << 16 | minor
    std::uint32_t fileVersionLS = 0;  // build << 16 | revision
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0x3F;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0x40004;  // 32-bit Windows NT, as the records were defined
    std::uint32_t fileType = 1;      // 1 program, 2 library
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};
static_assert(sizeof(FixedVersionInfo) == 13 * 4);

// Why a record cannot be had, as the Status of the reads below tells it: InvalidArgument (no file
// name given), NotFound (the named file does not exist), NoRecord (no record in the file, the
// file cannot be read, or the record is damaged), Failed with ENOMEM (no memory), NoTranslation
// (the record has no language / code page entry).

struct VersionRecord {
    FixedVersionInfo fixed;
    bool hasTranslation = false;
    std::uint16_t language = 0;                                // e.g. 0x0409
    std::uint16_t codePage = 0;                                // e.g. 0x04B0
    std::vector<std::pair<std::string, std::string>> strings;  // name, value; in record order

    // The value of `name` (exact, case-sensitive, first match), or "" when missing.
    const std::string& get(std::string_view name) const;
    bool has(std::string_view name) const;
};

// Reads the record from a program or shared library file (a bounded ELF reader; the file is not
// loaded).
Result<VersionRecord> readVersionRecordFromFile(const std::string& path);

// Parses a "kit_version" section's bytes (used for both files and memory).
Result<VersionRecord> parseVersionSection(const unsigned char* begin, const unsigned char* end);

// Stored form, shared with the generated sources (host byte order).
inline constexpr char kVersionRecordMagic[8] = {'K', 'I', 'T', 'V', 'E', 'R', '1', '\0'};
struct VersionRecordHeader {
    char magic[8]{};
    FixedVersionInfo fixed;
    std::uint32_t translationCount{};  // 0 or 1
    std::uint16_t language{};
    std::uint16_t codePage{};
    std::uint32_t stringBytes{};  // bytes of the strings block that follows:
                                  // name\0value\0 ... then one more \0
};

}  // namespace platform

// The section bounds of the module that includes this header (each program or library resolves
// its own: the symbols are hidden). Null when the module has no record.
// NOLINTBEGIN(bugprone-reserved-identifier): the linker gives a section's bounds these names
extern "C" {
extern const unsigned char __start_kit_version[] __attribute__((weak, visibility("hidden")));
extern const unsigned char __stop_kit_version[] __attribute__((weak, visibility("hidden")));
}
// NOLINTEND(bugprone-reserved-identifier)

namespace platform {
// The record of the module whose code calls this (read from memory).
static inline Result<VersionRecord> readOwnVersionRecord() {
    if (__start_kit_version == nullptr || __stop_kit_version == nullptr) return Status(StatusCode::NoRecord);
    return parseVersionSection(__start_kit_version, __stop_kit_version);
}
}  // namespace platform
