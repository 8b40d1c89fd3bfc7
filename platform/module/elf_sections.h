// A small, bounded reader of ELF files: finds a section by name and returns its bytes, reading only
// the headers and that section. Every offset and size from the file is checked against the file.
#pragma once

#include "platform/base/status.h"

#include <string>
#include <vector>

namespace platform::elf {

// Largest section this reader returns.
inline constexpr std::size_t kMaxSectionBytes = 16u << 20;

// The section's bytes. Failures: NotFound (no such file), NoSection (a valid ELF file without that
// section), Malformed (not an ELF file, damaged headers, or an unsupported kind), Failed with the
// errno (the file cannot be read).
Result<std::vector<unsigned char>> readSection(const std::string& path, const std::string& name);

}  // namespace platform::elf
