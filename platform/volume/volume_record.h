// The record a volume backend writes before it remounts the emulation drive, so that a recovery
// step can put the volume back after a crash of the process that held it read-only.
#pragma once

#include <string>

namespace platform {

// What the record says: the mount point, and the step under way or done.
struct VolumeRecord {
    std::string mountPoint;
    std::string step;  // kStepRemountReadOnly, kStepLocked or kStepRemountReadWrite
};

inline constexpr const char* kStepRemountReadOnly = "remount-ro";
inline constexpr const char* kStepLocked = "locked";
inline constexpr const char* kStepRemountReadWrite = "remount-rw";

// /run/varnel/emulation-drive.record
std::string defaultVolumeRecordPath();

// Atomic (temporary file, fsync, rename); false on failure or a mount point holding a line end.
bool writeVolumeRecord(const std::string& path, const VolumeRecord& record);
// False when there is no record or it is malformed.
bool readVolumeRecord(const std::string& path, VolumeRecord& out);
// True when the record is gone afterwards.
bool removeVolumeRecord(const std::string& path);

}  // namespace platform
