/*
 * Turns the bytes of a version section into a VersionRecord. Leading zero words are skipped, the
 * fixed-size header is copied out and checked, and then the name/value block after it is walked
 * within the stringBytes the header gives. readVersionRecordFromFile takes the section out of a
 * file and hands its bytes to the same parser; get and has scan the parsed strings in record
 * order.
 */
#include "platform/module/version_record.h"

#include "platform/module/elf_sections.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace platform {

const std::string& VersionRecord::get(std::string_view name) const {
    // A static, so that the reference returned for a missing name stays valid after the call.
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

Result<VersionRecord> parseVersionSection(const unsigned char* begin, const unsigned char* end) {
    const Status noRecord(StatusCode::NoRecord);
    if (!begin || !end || end < begin) return noRecord;
    // Skip the zero padding a linker may put in front of the record.
    const unsigned char* p = begin;
    while (end - p >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) p += 4;
    const std::size_t available = static_cast<std::size_t>(end - p);
    VersionRecordHeader header;
    if (available < sizeof header) return noRecord;
    // Copied rather than cast, so that reading the header does not depend on the alignment of the
    // section bytes.
    std::memcpy(&header, p, sizeof header);
    // available is at least sizeof header here, so the subtraction cannot wrap; a string block
    // longer than what follows the header rejects the record.
    if (std::memcmp(header.magic, kVersionRecordMagic, sizeof header.magic) != 0 ||
        header.stringBytes > available - sizeof header || header.translationCount > 1) {
        return noRecord;
    }
    VersionRecord out;
    out.fixed = header.fixed;
    out.hasTranslation = header.translationCount == 1;
    out.language = header.language;
    out.codePage = header.codePage;

    const char* strings = reinterpret_cast<const char*>(p + sizeof header);
    const std::size_t total = header.stringBytes;
    std::size_t pos = 0;
    try {
        while (pos < total) {
            // For the 5-byte block A, 0, B, 0, 0: name "A" moves pos to 2, value "B" moves it to
            // 4, and the empty name found there ends the walk.
            const std::size_t nameLength = strnlen(strings + pos, total - pos);
            if (nameLength == total - pos) return noRecord;
            if (nameLength == 0) break;  // the closing empty name
            const std::string name(strings + pos, nameLength);
            pos += nameLength + 1;
            if (pos >= total) return noRecord;
            const std::size_t valueLength = strnlen(strings + pos, total - pos);
            if (valueLength == total - pos) return noRecord;
            out.strings.emplace_back(name, std::string(strings + pos, valueLength));
            pos += valueLength + 1;
        }
    } catch (const std::bad_alloc&) {
        return Status::failed(ENOMEM);
    }
    if (!out.hasTranslation) return Status(StatusCode::NoTranslation);
    return out;
}

Result<VersionRecord> readVersionRecordFromFile(const std::string& path) {
    if (path.empty()) return Status(StatusCode::InvalidArgument, EINVAL);
    const Result<std::vector<unsigned char>> bytes = elf::readSection(path, "kit_version");
    if (!bytes) return Status(bytes.code() == StatusCode::NotFound ? StatusCode::NotFound : StatusCode::NoRecord);
    return parseVersionSection(bytes->data(), bytes->data() + bytes->size());
}

}  // namespace platform
