/*
 * Parses a module's string records from raw section bytes into an id-to-text map, and reads that
 * section from a file through elf::readSection. fromSection walks the bytes as four-byte-aligned
 * records with zero words between them, stopping at the first record it cannot fully bound;
 * fromFile turns the reader's outcome into a table or a status. find, load and text all look up
 * the same map, load copying into a caller's buffer in zero-terminated, truncating form.
 */
#include "platform/module/string_table.h"

#include <cerrno>

#include "platform/module/elf_sections.h"

#include <cstring>

namespace platform {

StringTable StringTable::fromSection(const unsigned char* begin, const unsigned char* end) {
    StringTable table;
    if (!begin || !end || end <= begin) return table;
    const unsigned char* p = begin;
    struct Head {
        std::uint32_t magic, id, length;
    };
    // Each step needs at least one whole word; a tail shorter than four bytes is ignored.
    while (static_cast<std::size_t>(end - p) >= 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        if (word == 0) {  // padding between the records of different object files
            p += 4;
            continue;
        }
        if (word != kStringRecordMagic || static_cast<std::size_t>(end - p) < sizeof(Head)) break;
        Head head{};
        std::memcpy(&head, p, sizeof head);
        const std::size_t room = static_cast<std::size_t>(end - p) - sizeof head;
        // Length plus one terminating zero, rounded up to four: length 3 gives 4, length 4 gives
        // 8.
        const std::size_t padded = (static_cast<std::size_t>(head.length) + 4) & ~std::size_t(3);
        // The text with its zero and its padding must both fit in what remains, or the record is
        // damaged and parsing ends, keeping earlier entries.
        if (head.length >= room || padded > room) break;
        const char* text = reinterpret_cast<const char*>(p + sizeof head);
        table.entries_.emplace(head.id, std::string(text, head.length));  // first entry counts
        p += sizeof head + padded;
    }
    return table;
}

Result<StringTable> StringTable::fromFile(const std::string& path) {
    const Result<std::vector<unsigned char>> bytes = elf::readSection(path, "kit_strings");
    if (bytes) return fromSection(bytes->data(), bytes->data() + bytes->size());
    switch (bytes.code()) {
        // A file without the section is not an error: it yields an empty table.
        case StatusCode::NoSection: return StringTable{};
        case StatusCode::NotFound: return Status(StatusCode::NotFound, ENOENT, "no such file: " + path);
        case StatusCode::Malformed: return Status(StatusCode::Malformed, 0, "not a program or library file: " + path);
        // Any other failure keeps the reader's code and error number.
        default: return Status(bytes.code(), bytes.status().errorNumber(), "cannot read " + path);
    }
}

const std::string* StringTable::find(std::uint32_t id) const {
    const auto it = entries_.find(id);
    // The pointer stays valid as long as this table lives and is not changed.
    return it == entries_.end() ? nullptr : &it->second;
}

std::size_t StringTable::load(std::uint32_t id, char* buffer, std::size_t size) const {
    if (!buffer || size == 0) return 0;
    const std::string* text = find(id);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    // At most size-1 characters, leaving room for the zero: a 15-character text into size 6 copies
    // 5.
    const std::size_t n = text->size() < size - 1 ? text->size() : size - 1;
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return n;
}

std::string StringTable::text(std::uint32_t id) const {
    const std::string* t = find(id);
    return t ? *t : std::string();
}

}  // namespace platform
