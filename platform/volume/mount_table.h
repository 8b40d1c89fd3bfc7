// The kernel's table of mounts (/proc/self/mountinfo), as the volume backends need it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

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

// The topmost mount whose mount point is exactly `path` (already canonical); false when none.
bool findMountAt(const std::vector<MountInfo>& mounts, const std::string& path, MountInfo& out);

}  // namespace platform
