// A small, bounded reader of ELF files: finds a section by name and returns its bytes, reading only
// the headers and that section. Every offset and size from the file is checked against the file.
#pragma once

#include <string>
#include <vector>

namespace platform::elf {

enum class SectionResult {
    Found,
    NoSection,   // a valid ELF file without that section
    NotElf,      // not an ELF file, damaged headers, or an unsupported kind
    Unreadable,  // the file cannot be opened or read
    Missing,     // the file does not exist
};

// Largest section this reader returns.
inline constexpr std::size_t kMaxSectionBytes = 16u << 20;

SectionResult readSection(const std::string& path, const std::string& name, std::vector<unsigned char>& out);

}  // namespace platform::elf
