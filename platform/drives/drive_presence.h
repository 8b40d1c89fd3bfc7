// Whether a drive of the drive table is there, by the rule the drive service opens its volume by.
//
// A `fat` drive (an entry whose Backend is "fat", or that names none, which the table reads as
// "fat") is there when the topmost mount exactly at its mount point is a FAT file system (vfat or
// msdos) and, when the entry names a raw source, was mounted from it (mountedFrom). A drive whose
// mount directory has nothing mounted on it is not there: its files would go to the bare directory
// of the file system below. An `image` drive is a file or a directory, which is looked at when it
// is opened: it counts as there.
#pragma once

#include "platform/drives/drive_table.h"
#include "platform/drives/mount_table.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The environment variable that gives the kit's programs another mount table than the kernel's,
// for their tests; honoured where VARNEL_REGISTRY_ROOT is (environmentOverride).
inline constexpr const char* kMountTableVariable = "VARNEL_MOUNT_TABLE";

// The mount table this process reads: the file VARNEL_MOUNT_TABLE names where it is honoured, else
// the kernel's.
std::string mountTablePath();

// How the rule looks at the system's mounts: the mount at a directory, and whether a raw source is
// what a mount was mounted from. The mount table read here, or the drive service's volume system.
using FindMount = std::function<bool(const std::string& directory, MountInfo& out)>;
using MountedFrom = std::function<bool(const MountInfo& mount, const std::string& rawSource)>;

// The mount of a `fat` entry's volume when it is there (the rule above), else false.
bool findFatDriveMount(const DriveEntry& entry, const FindMount& find, const MountedFrom& from, MountInfo& out);

// Whether the entry's drive is there, among the mounts of a table already read.
bool isDriveThere(const DriveEntry& entry, const std::vector<MountInfo>& mounts);
// The same, reading the mount table at `mountTable` (a table that cannot be read holds no mount).
bool isDriveThere(const DriveEntry& entry, const std::string& mountTable = kKernelMountTable);

}  // namespace platform
