// The kernel side of a mounted volume: finding a mount, remounting it, flushing it. The volume
// backends reach the kernel only through this interface, so that their sequencing can be tested
// against a recording fake.
#pragma once

#include "platform/base/status.h"
#include "platform/drives/mount_table.h"

#include <string>

namespace platform {

class VolumeSystem {
public:
    virtual ~VolumeSystem() = default;

    // The mount whose mount point is `mountRoot` (canonicalised here); false when none is.
    virtual bool findMount(const std::string& mountRoot, MountInfo& out) = 0;
    // Whether `rawSource` (a block device, or an image file behind a loop device) is what
    // `mount` was mounted from.
    virtual bool sourceMatches(const MountInfo& mount, const std::string& rawSource) = 0;
    // Remounts read-only or read-write, keeping the mount's other flags; Busy (EBUSY) when a file
    // on the volume is open for writing.
    virtual Status remount(const MountInfo& mount, bool readOnly) = 0;
    // syncfs of the file system mounted at the mount point.
    virtual Status syncFileSystem(const std::string& mountPoint) = 0;
    // fsync of the device the volume lies on; Ok when the source is not a device.
    virtual Status syncDevice(const std::string& source) = 0;
};

// The running kernel.
VolumeSystem& kernelVolumeSystem();

}  // namespace platform
