/*
 * Applies the presence rule for drives: an image drive counts as there without a look, a fat drive
 * only when its FAT mount is found. findFatDriveMount holds the rule behind two callbacks, so a
 * parsed mount table or another source of mounts can answer it; isDriveThere answers it from a
 * table with findMountOf and mountedFrom.
 */
#include "platform/drives/drive_presence.h"

#include "platform/settings/settings_store.h"

#include <optional>

namespace platform {

std::string mountTablePath() {
    const std::optional<std::string> overridden = environmentOverride(kMountTableVariable);
    // Without the override the kernel's table is read.
    return overridden ? *overridden : std::string(kKernelMountTable);
}

bool findFatDriveMount(const DriveEntry& entry, const FindMount& find, const MountedFrom& from, MountInfo& out) {
    MountInfo mount;
    // findMountOf resolves the mount point before the exact match, so a point reached through a
    // link still finds its mount.
    if (entry.mountPoint.empty() || !find(entry.mountPoint, mount)) return false;
    if (mount.fsType != "vfat" && mount.fsType != "msdos") return false;
    // An entry without a raw source takes any FAT mount at its point.
    if (!entry.rawSource.empty() && !from(mount, entry.rawSource)) return false;
    out = std::move(mount);
    return true;
}

bool isDriveThere(const DriveEntry& entry, const std::vector<MountInfo>& mounts) {
    if (entry.backend != VolumeBackend::Fat) return true;
    MountInfo mount;
    return findFatDriveMount(
        entry, [&](const std::string& directory, MountInfo& out) { return findMountOf(mounts, directory, out); },
        [](const MountInfo& found, const std::string& rawSource) { return mountedFrom(found, rawSource); }, mount);
}

bool isDriveThere(const DriveEntry& entry, const std::string& mountTable) {
    if (entry.backend != VolumeBackend::Fat) return true;
    // The mount table is read only for a fat entry.
    return isDriveThere(entry, readMountTable(mountTable));
}

}  // namespace platform
