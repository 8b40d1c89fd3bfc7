#include "platform/module/version_record.h"

#include "platform/module/elf_sections.h"

#include <cstring>
#include <new>

namespace platform {

const std::string& VersionRecord::get(std::string_view name) const {
    static const std::string empty;
    for (const auto& [key, value] : strings) {
        if (key == name) return value;
    }
    return empty;
}

bool VersionRecord::has(std::string_view name) const {
    for (const auto& entry : strings) {
        if (entry.first == name) return true;
    }
    return false;
}

namespace {

bool fail(VersionRecordError* error, VersionRecordError value) {
    if (error) *error = value;
    return false;
}

}  // namespace

bool parseVersionSection(const unsigned char* begin, const unsigned char* end, VersionRecord& out,
                         VersionRecordError* error) {
    out = VersionRecord{};
    if (!begin || !end || end < begin) return fail(error, VersionRecordError::NoRecord);
    // Skip the zero padding a linker may put in front of the record.
    const unsigned char* p = begin;
    while (end - p >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) p += 4;
    const std::size_t available = static_cast<std::size_t>(end - p);
    VersionRecordHeader header;
    if (available < sizeof header) return fail(error, VersionRecordError::NoRecord);
    std::memcpy(&header, p, sizeof header);
    if (std::memcmp(header.magic, kVersionRecordMagic, sizeof header.magic) != 0 ||
        header.stringBytes > available - sizeof header || header.translationCount > 1) {
        return fail(error, VersionRecordError::NoRecord);
    }
    out.fixed = header.fixed;
    out.hasTranslation = header.translationCount == 1;
    out.language = header.language;
    out.codePage = header.codePage;

    const char* strings = reinterpret_cast<const char*>(p + sizeof header);
    const std::size_t total = header.stringBytes;
    std::size_t pos = 0;
    try {
        while (pos < total) {
            const std::size_t nameLength = strnlen(strings + pos, total - pos);
            if (nameLength == total - pos) return fail(error, VersionRecordError::NoRecord);
            if (nameLength == 0) break;  // the closing empty name
            const std::string name(strings + pos, nameLength);
            pos += nameLength + 1;
            if (pos >= total) return fail(error, VersionRecordError::NoRecord);
            const std::size_t valueLength = strnlen(strings + pos, total - pos);
            if (valueLength == total - pos) return fail(error, VersionRecordError::NoRecord);
            out.strings.emplace_back(name, std::string(strings + pos, valueLength));
            pos += valueLength + 1;
        }
    } catch (const std::bad_alloc&) {
        return fail(error, VersionRecordError::NoMemory);
    }
    if (!out.hasTranslation) return fail(error, VersionRecordError::NoTranslation);
    if (error) *error = VersionRecordError::None;
    return true;
}

bool readVersionRecordFromFile(const std::string& path, VersionRecord& out, VersionRecordError* error) {
    out = VersionRecord{};
    if (path.empty()) return fail(error, VersionRecordError::NoModuleName);
    std::vector<unsigned char> bytes;
    switch (elf::readSection(path, "kit_version", bytes)) {
        case elf::SectionResult::Found: break;
        case elf::SectionResult::Missing: return fail(error, VersionRecordError::FileMissing);
        default: return fail(error, VersionRecordError::NoRecord);
    }
    return parseVersionSection(bytes.data(), bytes.data() + bytes.size(), out, error);
}

}  // namespace platform
