#include "platform/volume/drive_volume.h"

#include "platform/settings/settings_store.h"
#include "platform/text/ascii.h"
#include "platform/volume/volume_backends.h"
#include "platform/volume/volume_record.h"
#include "platform/volume/volume_system.h"

#include <sys/stat.h>

namespace platform {
VolumeStatus openDriveVolume(char letter, std::unique_ptr<DriveVolume>& out, const VolumeOptions& options) {
    out.reset();
    if (!isDriveLetter(letter)) return VolumeStatus::NoEntry;
    const auto entry = DriveTable::load().find(letter);
    if (!entry) return VolumeStatus::NoEntry;
    // The stored text itself decides: an entry without a backend names neither.
    SettingsStore store;
    std::string backend;
    const std::string key = std::string(kDriveTableKey) + "\\" + ascii::toUpper(letter);
    if (store.readString(Hive::Machine, key, "Backend", backend, 64) != ReadResult::Ok) {
        return VolumeStatus::Refused;
    }
    return openDriveVolume(*entry, backend, out, options);
}

VolumeStatus openDriveVolume(const DriveEntry& entry, const std::string& backendValue,
                             std::unique_ptr<DriveVolume>& out, const VolumeOptions& options) {
    out.reset();
    VolumeSystem& system = options.system != nullptr ? *options.system : kernelVolumeSystem();
    const std::string record = options.recordPath.empty() ? defaultVolumeRecordPath() : options.recordPath;

    if (ascii::equalIgnoringCase(backendValue, "fat")) {
        MountInfo mount;
        if (entry.mountPoint.empty() || !system.findMount(entry.mountPoint, mount)) {
            return VolumeStatus::Refused;
        }
        if (mount.fsType != "vfat" && mount.fsType != "msdos") return VolumeStatus::Refused;
        if (!entry.rawSource.empty() && !system.sourceMatches(mount, entry.rawSource)) {
            return VolumeStatus::Refused;
        }
        out = makeFatDriveVolume(mount, system, record);
        return VolumeStatus::Ok;
    }
    if (ascii::equalIgnoringCase(backendValue, "image")) {
        struct stat st {};
        if (!entry.rawSource.empty()) {
            if (::stat(entry.rawSource.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                return VolumeStatus::Refused;
            }
            out = makeImageDriveVolume(entry.rawSource, false);
            return VolumeStatus::Ok;
        }
        if (entry.mountPoint.empty() || ::stat(entry.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return VolumeStatus::Refused;
        }
        out = makeImageDriveVolume(entry.mountPoint, true);
        return VolumeStatus::Ok;
    }
    return VolumeStatus::Refused;
}

VolumeStatus recoverDriveVolume(const VolumeOptions& options) {
    VolumeSystem& system = options.system != nullptr ? *options.system : kernelVolumeSystem();
    const std::string path = options.recordPath.empty() ? defaultVolumeRecordPath() : options.recordPath;
    VolumeRecord record;
    if (!readVolumeRecord(path, record)) {
        // Nothing recorded, or a record too damaged to act on: nothing to restore.
        return removeVolumeRecord(path) ? VolumeStatus::Ok : VolumeStatus::Failed;
    }
    MountInfo mount;
    if (system.findMount(record.mountPoint, mount) && mount.readOnly) {
        if (system.remount(mount, false) != 0) return VolumeStatus::Failed;  // record kept
    }
    return removeVolumeRecord(path) ? VolumeStatus::Ok : VolumeStatus::Failed;
}

}  // namespace platform
