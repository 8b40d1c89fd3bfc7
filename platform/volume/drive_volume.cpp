/*
 * Opens the emulation drive's volume from a drive-table entry, and restores a FAT volume after a
 * crash. The letter overload reads the entry and its stored backend text from the machine hive,
 * then hands both to the entry overload. That overload checks the entry against the file system
 * and builds the fat or image backend. Each opener clears `out` first, so any failure leaves the
 * caller with null.
 */
#include "platform/volume/drive_volume.h"

#include "platform/drives/drive_presence.h"
#include "platform/settings/settings_store.h"
#include "platform/text/ascii.h"
#include "platform/volume/volume_backends.h"
#include "platform/volume/volume_record.h"
#include "platform/volume/volume_system.h"

#include <sys/stat.h>

namespace platform {
Status openDriveVolume(char letter, std::unique_ptr<DriveVolume>& out, const VolumeOptions& options) {
    out.reset();
    if (!isDriveLetter(letter)) return Status(StatusCode::UnmappedDrive);
    const auto entry = DriveTable::load().find(letter);
    if (!entry) return Status(StatusCode::UnmappedDrive);
    // The stored text itself decides: an entry without a backend names neither.
    SettingsStore store;
    std::string backend;
    // The key uses the upper-cased letter, so 'e' and 'E' read the same Backend value.
    const std::string key = std::string(kDriveTableKey) + "\\" + ascii::toUpper(letter);
    // A missing or unreadable Backend value gives Refused, not UnmappedDrive: the entry exists but
    // names no backend.
    if (store.readString(Hive::Machine, key, "Backend", backend, 64) != StatusCode::Ok) {
        return Status(StatusCode::Refused);
    }
    return openDriveVolume(*entry, backend, out, options);
}

Status openDriveVolume(const DriveEntry& entry, const std::string& backendValue, std::unique_ptr<DriveVolume>& out,
                       const VolumeOptions& options) {
    out.reset();
    VolumeSystem& system = options.system != nullptr ? *options.system : kernelVolumeSystem();
    const std::string record = options.recordPath.empty() ? defaultVolumeRecordPath() : options.recordPath;

    // Backend text is compared without case, so "FAT" also lands here; empty or other text falls
    // through to the final Refused.
    if (ascii::equalIgnoringCase(backendValue, "fat")) {
        // The rule by which the drive table tells that a `fat` drive is there, on this system.
        MountInfo mount;
        const bool there = findFatDriveMount(
            entry, [&](const std::string& directory, MountInfo& found) { return system.findMount(directory, found); },
            [&](const MountInfo& found, const std::string& rawSource) {
                return system.sourceMatches(found, rawSource);
            },
            mount);
        if (!there) return Status(StatusCode::Refused);
        out = makeFatDriveVolume(mount, system, record);
        return Status();
    }
    if (ascii::equalIgnoringCase(backendValue, "image")) {
        struct stat st {};
        // A raw source, when given, must be a regular file, and there is no fallback to the mount
        // directory: a missing source or a directory there is Refused.
        if (!entry.rawSource.empty()) {
            if (::stat(entry.rawSource.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                return Status(StatusCode::Refused);
            }
            out = makeImageDriveVolume(entry.rawSource, false);
            return Status();
        }
        // Without a raw source, the mount point itself must be an existing directory, which is
        // then locked and synced as one.
        if (entry.mountPoint.empty() || ::stat(entry.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return Status(StatusCode::Refused);
        }
        out = makeImageDriveVolume(entry.mountPoint, true);
        return Status();
    }
    return Status(StatusCode::Refused);
}

Status recoverDriveVolume(const VolumeOptions& options) {
    VolumeSystem& system = options.system != nullptr ? *options.system : kernelVolumeSystem();
    const std::string path = options.recordPath.empty() ? defaultVolumeRecordPath() : options.recordPath;
    const Result<VolumeRecord> record = readVolumeRecord(path);
    if (!record) {
        // Nothing recorded, or a record too damaged to act on: nothing to restore.
        return removeVolumeRecord(path);
    }
    MountInfo mount;
    // Only a volume still mounted and read-only is remounted. The record's step is not consulted,
    // so a remount-ro record on a writable volume, or a record of an unmounted one, is simply
    // removed.
    if (system.findMount(record->mountPoint, mount) && mount.readOnly) {
        if (Status remounted = system.remount(mount, false); !remounted) return remounted;  // record kept
    }
    return removeVolumeRecord(path);
}

}  // namespace platform
