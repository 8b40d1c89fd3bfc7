// The emulation drive's volume: lock it against writers, unlock it, flush it to the device.
//
// The drive-table entry's backend chooses how:
//  - "fat": a FAT file system mounted at the entry's mount point. Lock = remount read-only (the
//    kernel refuses while a file is open for writing: InUse); unlock = remount read-write, only
//    when the lock made it read-only; flush = syncfs plus fsync of the device. A record is written
//    before each remount, so that recoverDriveVolume() can restore the volume after a crash.
//  - "image": an image file (the entry's raw source) or, without one, the mount directory itself.
//    Lock = an exclusive advisory lock on it (InUse while a writer holds its shared lock); unlock
//    releases it; flush = fsync (and syncfs for a directory).
// An entry whose backend is missing or unknown, or that does not match what it names (no FAT
// mount at the mount point, a raw source that is not what is mounted there, an image that is not
// a regular file), is refused. A `fat` entry's mount is found by the rule the drive table tells a
// drive that is there by (findFatDriveMount, platform/drives/drive_presence.h), on the volume
// system's mounts.
#pragma once

#include "platform/base/status.h"
#include "platform/drives/drive_table.h"

#include <memory>
#include <string>

namespace platform {

class VolumeSystem;

// The calls' failures: Busy (lock refused: a file is open for writing, or a writer holds the
// image), UnmappedDrive (no drive-table entry for the letter), Refused (the entry names no
// backend, or does not match what it names), or Failed with the errno.

struct VolumeOptions {
    VolumeSystem* system = nullptr;  // the kernel when null
    std::string recordPath;          // defaultVolumeRecordPath() when empty
};

class DriveVolume {
public:
    virtual ~DriveVolume() = default;  // a held lock is given up (as unlock())
    virtual Status lock() = 0;         // one attempt; Ok when locked already
    virtual Status unlock() = 0;       // Ok when not locked; on failure it stays locked
    virtual Status flush() = 0;
    virtual bool isLocked() const = 0;
};

// Opens the volume of a drive letter (case-insensitive) from the machine hive's drive table.
Status openDriveVolume(char letter, std::unique_ptr<DriveVolume>& out, const VolumeOptions& options = {});
// Opens the volume an entry describes; `backendValue` is the stored backend text ("fat",
// "image"; anything else is refused).
Status openDriveVolume(const DriveEntry& entry, const std::string& backendValue, std::unique_ptr<DriveVolume>& out,
                       const VolumeOptions& options = {});

// After a crash: when the record says a remount was made or under way, puts the volume back
// read-write and removes the record. Ok also when there was nothing to do.
Status recoverDriveVolume(const VolumeOptions& options = {});

}  // namespace platform
