// The record a volume backend writes before it remounts the emulation drive, so that a recovery
// step can put the volume back after a crash of the process that held it read-only.
#pragma once

#include "platform/base/status.h"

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

// Replaced atomically (atomicReplace); InvalidArgument for a mount point or step holding a line end.
Status writeVolumeRecord(const std::string& path, const VolumeRecord& record);
// NotFound when there is no record, Malformed when it cannot be understood.
Result<VolumeRecord> readVolumeRecord(const std::string& path);
// Ok when the record is gone afterwards.
Status removeVolumeRecord(const std::string& path);

}  // namespace platform
