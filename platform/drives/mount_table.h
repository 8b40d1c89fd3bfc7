// The kernel's table of mounts (/proc/self/mountinfo, or a file of the same form): its lines, the
// mount at a directory and the source a mount was made from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kKernelMountTable = "/proc/self/mountinfo";

struct MountInfo {
    std::string mountPoint;  // absolute, escapes decoded
    std::string fsType;      // "vfat", "msdos", "tmpfs", ...
    std::string source;      // "/dev/sdb1", "/dev/loop0", "tmpfs", ...
    bool readOnly = false;   // the mount or its file system is read-only
    // MS_* flags of the mount that a remount must hand back to keep them (nosuid, nodev, noexec,
    // the atime rules, sync, lazytime).
    unsigned long keepFlags = 0;
};

// Parses mountinfo text; malformed lines are skipped. Lines come back in the kernel's order.
std::vector<MountInfo> parseMountInfo(std::string_view text);

// The mounts of the table file at `path`; none when it cannot be read or is larger than 4 MiB.
std::vector<MountInfo> readMountTable(const std::string& path = kKernelMountTable);

// The topmost mount whose mount point is exactly `path` (already canonical); false when none.
bool findMountAt(const std::vector<MountInfo>& mounts, const std::string& path, MountInfo& out);
// The same for a directory given by any name: it is made canonical first (links resolved); false
// also when it does not exist.
bool findMountOf(const std::vector<MountInfo>& mounts, const std::string& directory, MountInfo& out);

// Whether `rawSource` (a block device or an image file) is what `mount` was mounted from: the same
// file as the mount's source, a node of the same block device, or the image file behind the loop
// device the mount was made from (as `sysRoot`, where sysfs lies, tells).
bool mountedFrom(const MountInfo& mount, const std::string& rawSource, const std::string& sysRoot = "/sys");

}  // namespace platform
