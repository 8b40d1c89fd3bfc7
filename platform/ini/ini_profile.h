// INI profile reads with the rules of the classic private-profile functions.
//
// File: lines end in LF or CR LF; a line "[name]" starts a section (blanks around the brackets are
// allowed, text after "]" is ignored); "key=value" lines belong to the section above them; lines
// starting with ';' and lines without '=' hold no key. Section and key names compare without regard
// to ASCII case; the first occurrence of a section and, inside it, of a key counts. Blanks and tabs
// around names and values are dropped; a value that begins and ends with the same quote character
// (' or ") loses those two quotes. A missing or unreadable file behaves as an empty one, and so
// does anything but a regular file (a directory, a pipe) and a file whose read fails part-way.
// Lines are read with a bounded buffer: overlong lines are cut, never overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Reads a text as GetPrivateProfileString does and returns the number of characters placed in
// `buffer`, not counting the terminating zero. `buffer` may be null only when `size` is 0 (then
// nothing is written and 0 is returned).
//  - section and key given: the value, else `defaultText` (null = "", trailing blanks dropped).
//    A value longer than size-1 is cut to size-1 characters and size-1 is returned.
//  - key null: the names of the section's keys, each followed by a zero, with one more zero at
//    the end. section null: the names of all sections in the same form. When the list does not
//    fit, it is cut so that the last name is followed by two zeros, and size-2 is returned.
//  - `file` is a path as given (relative to the current directory, or absolute).
std::size_t getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                             std::size_t size, const char* file);

// Reads a number as GetPrivateProfileInt does: a missing key (or an empty value) gives
// `defaultValue`; otherwise leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "0x"/"0X", read up to the first other character (no digits: 0). The value is
// returned modulo 2^32 (so "0x80400000" and "-1" come back as their 32-bit patterns).
unsigned int getProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Convenience forms on std::string.
std::string getProfileString(const std::string& section, const std::string& key, const std::string& defaultText,
                             const std::string& file);
std::vector<std::string> getProfileSectionNames(const std::string& file);
std::vector<std::string> getProfileKeyNames(const std::string& section, const std::string& file);

// A file read once, answering keyed reads as getProfileString and getProfileInt answer them for the
// same file (section and key both given), each in constant time: for a file of many keys that is
// read key by key.
class ProfileFile {
public:
    explicit ProfileFile(const char* file);

    std::size_t getString(const char* section, const char* key, const char* defaultText, char* buffer,
                          std::size_t size) const;
    unsigned int getInt(const char* section, const char* key, int defaultValue) const;

private:
    // One section's keys (case folded) and values in the order of the file, and an index of their
    // first occurrences built once the file is read: open addressing over the keys' hashes, at most
    // half full, with no allocation per key, so that a section of any length is read in linear time.
    struct Section {
        struct Entry {
            std::string key;
            std::string value;
        };
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t entry = kFree;
        };
        static constexpr std::uint32_t kFree = 0xffffffffu;

        void index();
        const std::string* find(std::string_view foldedKey) const;

        std::vector<Entry> entries;
        std::vector<Slot> slots;
    };

    const std::string* find(const char* section, const char* key) const;

    // Case-folded section name -> its keys; the first section of a name only.
    std::unordered_map<std::string, Section> sections_;
};

}  // namespace platform
