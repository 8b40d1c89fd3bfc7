#pragma once

// The boot info file bi2.bin as both boot info tools handle it: choosing the output file, reading an
// existing file, writing the result. Every message goes to standard error.

#include <cstdint>
#include <optional>
#include <string>

namespace bootinfo {

constexpr int kBootInfoSize = 8192;
// Offset of the word that holds the argument block's offset.
constexpr int kArgumentBlockOffsetWord = 8;
// Longest value of -d, -o and -f, and longest output path made from -d.
constexpr std::size_t kMaxOptionValueLength = 287;

// Exit codes shared by the two tools.
enum BootInfoExit {
    kExitDone = 0,
    kExitUsage = 1,
    kExitNoMemory = 2,
    kExitStat = 3,
    kExitOpen = 4,
    kExitRead = 5,
    kExitWrite = 6,
    kExitClose = 7,
};

// The part of the first command-line word after its last "/", else the whole word.
std::string ProgramNameFrom(const char* argv0);

// Reads an unsigned number as a 32-bit strtoul with base 0 does: blanks, a sign, then hexadecimal
// after 0x or 0X, octal after a leading 0, else decimal, up to the first other character (none: 0).
// A value above 32 bits saturates to 0xFFFFFFFF; a negative value wraps to its 32-bit pattern.
std::uint32_t ParseUnsigned32(const char* text);

// The output file: the -o value, else the -d value followed by ":/bi2.bin". A drive-form path
// reaches the file system through the drive table; `native` is empty when its letter is unmapped.
struct BootInfoTarget {
    std::string shown;                  // as the messages show it
    std::optional<std::string> native;  // the path the file system sees
};
BootInfoTarget MakeBootInfoTarget(const std::string& shown);

// Step "choose the output file": prints the missing-option error or the -d/-o warning. Returns
// false (after the error; the caller prints the usage and ends with 1) when neither was given.
bool ChooseBootInfoOutput(const std::string& program, const char* driveValue, const char* outValue, std::string& shown);

// Reads an existing file into buffer (kBootInfoSize bytes of zeros on entry). A missing file leaves
// the zeros; a file of another size warns and leaves the zeros. Returns kExitDone or the exit code of
// the failure (after its message). `inPlace` tells whether the file exists with the right size, so
// that it is rewritten in place.
int LoadBootInfo(const std::string& program, const BootInfoTarget& target, std::uint8_t* buffer, bool& inPlace);

// Writes the kBootInfoSize bytes: in place over an existing file of the right size (no truncation,
// no new file, so the file keeps its place on the volume), else into a created or truncated file.
// Only a regular file is written: a FIFO, a device, a directory or a link at the path fails the
// open ("open" and the system's text: EINVAL, EISDIR or ELOOP) without waiting and is left as it is.
// Returns kExitDone or the exit code of the failure (after its message).
int StoreBootInfo(const BootInfoTarget& target, const std::uint8_t* buffer, bool inPlace);

}  // namespace bootinfo
