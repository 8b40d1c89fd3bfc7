// The two volume backends behind openDriveVolume.
#pragma once

#include "platform/drives/mount_table.h"
#include "platform/volume/drive_volume.h"

namespace platform {

std::unique_ptr<DriveVolume> makeFatDriveVolume(const MountInfo& mount, VolumeSystem& system, std::string recordPath);
std::unique_ptr<DriveVolume> makeImageDriveVolume(std::string target, bool isDirectory);

}  // namespace platform
