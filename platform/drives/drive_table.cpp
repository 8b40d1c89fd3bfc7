/*
 * Reads, builds, queries and writes the drive table kept in the machine hive, one key per letter.
 * load lists the letter subkeys, reads each through readEntry and passes them to the constructor,
 * which upper-cases letters, drops non-letters and repeats and sorts by letter. It then reads the
 * mount table at most once and marks each fat drive found absent in a bitmask. find and isThere
 * scan the sorted entries; setDriveEntry and removeDriveEntry write under the same key form, built
 * by letterKey.
 */
#include "platform/drives/drive_table.h"

#include "platform/drives/drive_presence.h"
#include "platform/settings/settings_snapshot.h"
#include "platform/settings/settings_store.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace platform {

namespace {

std::string letterKey(char letter) {
    // 'c' gives the key Platform\Drives\C, the same key for either case.
    return std::string(kDriveTableKey) + "\\" + std::string(1, ascii::toUpper(letter));
}

std::optional<DriveEntry> readEntry(const SettingsReader& store, char letter) {
    const std::string key = letterKey(letter);
    DriveEntry entry;
    entry.letter = ascii::toUpper(letter);
    // An entry without a readable, non-empty MountPoint is dropped, as is one whose RawOffset or
    // Backend is malformed.
    if (store.readString(Hive::Machine, key, "MountPoint", entry.mountPoint) != StatusCode::Ok ||
        entry.mountPoint.empty()) {
        return std::nullopt;
    }
    // Optional: a drive without a readable raw source has none.
    ignoreStatus(store.readString(Hive::Machine, key, "RawSource", entry.rawSource));
    std::string offset;
    std::uint32_t number = 0;
    // The string form wins over a Number; it must be whole decimal digits: "4096" is taken, "4096
    // ", "-1" or a value past 64 bits drop the entry.
    if (store.readString(Hive::Machine, key, "RawOffset", offset) == StatusCode::Ok) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(offset.data(), offset.data() + offset.size(), value);
        if (ec != std::errc() || end != offset.data() + offset.size()) return std::nullopt;
        entry.rawOffset = value;
    } else if (store.readNumber(Hive::Machine, key, "RawOffset", number) == StatusCode::Ok) {
        // A Number holds at most 32 bits.
        entry.rawOffset = number;
    }
    std::string backend;
    // No Backend keeps the default fat; a name parseBackend does not know drops the entry.
    if (store.readString(Hive::Machine, key, "Backend", backend) == StatusCode::Ok) {
        const auto parsed = parseBackend(backend);
        if (!parsed) return std::nullopt;
        entry.backend = *parsed;
    }
    return entry;
}

}  // namespace

// Every value but Image writes "fat", which parseBackend reads back as Fat.
std::string_view backendName(VolumeBackend backend) { return backend == VolumeBackend::Image ? "image" : "fat"; }

std::optional<VolumeBackend> parseBackend(std::string_view name) {
    if (ascii::equalIgnoringCase(name, "fat")) return VolumeBackend::Fat;
    if (ascii::equalIgnoringCase(name, "image")) return VolumeBackend::Image;
    return std::nullopt;
}

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first entry of a letter wins after upper-casing: 'c' then 'C' keeps the first; entries with
// no letter are skipped.
DriveTable::DriveTable(std::vector<DriveEntry> entries) {
    for (auto& entry : entries) {
        if (!isDriveLetter(entry.letter)) continue;
        entry.letter = ascii::toUpper(entry.letter);
        const bool known = std::any_of(entries_.begin(), entries_.end(),
                                       [&](const DriveEntry& e) { return e.letter == entry.letter; });
        if (!known) entries_.push_back(std::move(entry));
    }
    // Sorted so entries() comes in letter order.
    std::sort(entries_.begin(), entries_.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
}

DriveTable DriveTable::load(const SettingsReader& store) { return load(store, mountTablePath()); }

DriveTable DriveTable::load(const SettingsReader& store, const std::string& mountTable) {
    std::vector<std::string> letters;
    std::vector<DriveEntry> entries;
    if (store.listSubkeys(Hive::Machine, kDriveTableKey, letters)) {
        for (const auto& name : letters) {
            // Subkeys that are not one letter, such as "CD", are ignored.
            if (name.size() != 1 || !isDriveLetter(name[0])) continue;
            if (auto entry = readEntry(store, name[0])) entries.push_back(std::move(*entry));
        }
    }
    DriveTable table(std::move(entries));
    // One reading of the mount table for all the drives, made only when a drive needs it.
    std::optional<std::vector<MountInfo>> mounts;
    for (const DriveEntry& entry : table.entries_) {
        if (entry.backend != VolumeBackend::Fat) continue;
        if (!mounts) mounts = readMountTable(mountTable);
        // Letters are upper-case here, so letter - 'A' is 0..25 and fits the 32-bit mask.
        if (!isDriveThere(entry, *mounts)) table.absent_ |= std::uint32_t{1} << (entry.letter - 'A');
    }
    return table;
}

// One reading of the machine hive for the whole table.
DriveTable DriveTable::load() { return load(SettingsSnapshot()); }

std::optional<DriveEntry> DriveTable::find(char letter) const {
    if (!isDriveLetter(letter)) return std::nullopt;
    const char wanted = ascii::toUpper(letter);
    for (const auto& entry : entries_) {
        if (entry.letter == wanted) return entry;
    }
    return std::nullopt;
}

bool DriveTable::isThere(char letter) const {
    if (!isDriveLetter(letter)) return false;
    const char wanted = ascii::toUpper(letter);
    const bool mapped =
        std::any_of(entries_.begin(), entries_.end(), [&](const DriveEntry& e) { return e.letter == wanted; });
    // A table built in memory has an empty mask, so each letter it holds counts as there.
    return mapped && (absent_ & (std::uint32_t{1} << (wanted - 'A'))) == 0;
}

Status setDriveEntry(SettingsStore& store, const DriveEntry& entry) {
    if (!isDriveLetter(entry.letter) || entry.mountPoint.empty()) return Status(StatusCode::InvalidArgument);
    const std::string key = letterKey(entry.letter);
    // All four values are written, so values left from an older entry are replaced; the offset is
    // written as decimal text, the form readEntry parses first.
    const std::pair<const char*, std::string> values[] = {
        {"MountPoint", entry.mountPoint},
        {"RawSource", entry.rawSource},
        {"RawOffset", std::to_string(entry.rawOffset)},
        {"Backend", std::string(backendName(entry.backend))},
    };
    for (const auto& [name, text] : values) {
        // Writing stops at the first failure; values already written stay.
        if (Status written = store.writeString(Hive::Machine, key, name, text); !written) return written;
    }
    return {};
}

Status removeDriveEntry(SettingsStore& store, char letter) {
    if (!isDriveLetter(letter)) return Status(StatusCode::InvalidArgument);
    // letterKey upper-cases, so 'c' removes the key of C.
    return store.deleteKey(Hive::Machine, letterKey(letter));
}

}  // namespace platform
