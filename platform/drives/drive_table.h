// The drive table: Linux has no drive letters, so the kit maps each letter it meets to a mount
// directory (and, for the volume tools, to a raw source and a volume backend).
//
// Stored in the machine hive of the settings store, one key per letter:
//   Platform\Drives\<LETTER>   values MountPoint (string), RawSource (string, may be empty),
//                              RawOffset (string, decimal byte offset; a Number is accepted too),
//                              Backend (string "fat" or "image").
// Letters compare without regard to case and are stored upper-case.
#pragma once

#include "platform/base/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SettingsReader;
class SettingsStore;

inline constexpr std::string_view kDriveTableKey = "Platform\\Drives";

enum class VolumeBackend {
    Fat,    // a mounted FAT volume ("fat")
    Image,  // an image file or a plain directory ("image")
};

struct DriveEntry {
    char letter = 0;              // 'A'..'Z' (upper-case)
    std::string mountPoint;       // native directory the drive's root maps to
    std::string rawSource;        // block device or image file; empty when none
    std::uint64_t rawOffset = 0;  // byte offset of the volume inside rawSource
    VolumeBackend backend = VolumeBackend::Fat;
};

// "fat" / "image" and back; parse is case-insensitive.
std::string_view backendName(VolumeBackend backend);
std::optional<VolumeBackend> parseBackend(std::string_view name);

// True for 'a'..'z' and 'A'..'Z'.
bool isDriveLetter(char c);

// A set of drive entries, read from the settings store or made in memory (tests, tools).
class DriveTable {
public:
    DriveTable() = default;
    explicit DriveTable(std::vector<DriveEntry> entries);  // letters are upper-cased; first wins

    // The machine hive's table (a snapshot), read through a store or a snapshot of the settings.
    // Unreadable entries (no MountPoint) are skipped. Whether each drive is there (isDriveThere,
    // drive_presence.h) is settled as the table is read: the mount table at `mountTable` (by default
    // mountTablePath()) is read once then, and only when the table holds a `fat` drive.
    static DriveTable load(const SettingsReader& store);
    static DriveTable load(const SettingsReader& store, const std::string& mountTable);
    static DriveTable load();  // on the process's current settings roots

    std::optional<DriveEntry> find(char letter) const;
    const std::vector<DriveEntry>& entries() const { return entries_; }  // sorted by letter

    // Whether the drive of the letter is there: in a table read from the settings, as the mount
    // table was when it was read; every drive of a table made in memory is. False for a letter
    // without an entry. Paths convert only on a drive that is there (toNativePath).
    bool isThere(char letter) const;

private:
    std::vector<DriveEntry> entries_;
    std::uint32_t absent_ = 0;  // bit n: the drive of letter 'A' + n is not there
};

// Writes (creates or replaces) one entry in the machine hive. InvalidArgument for an entry without
// a drive letter or a mount point, else the settings store's outcome.
Status setDriveEntry(SettingsStore& store, const DriveEntry& entry);
// Removes one letter's entry; KeyMissing when it did not exist, InvalidArgument for no letter.
Status removeDriveEntry(SettingsStore& store, char letter);

}  // namespace platform
