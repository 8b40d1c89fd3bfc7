#pragma once

// Whether a drive letter names a fixed drive: a letter of the drive table whose drive is there
// (DriveTable::isThere) and whose raw source is a local, non-removable block device (its sysfs
// "removable" attribute is 0) or an image file.

#include "platform/drives/drive_table.h"

#include <string>

namespace platform {

// sysRoot is where sysfs lies ("/sys"; tests give a tree of their own).
bool isFixedDrive(char letter, const DriveTable& table, const std::string& sysRoot = "/sys");

// The block-device part: true when device (a path such as /dev/sda1) is a block device whose disk
// sysfs reports as not removable. The device is found in sysfs by its device number, not its name.
bool isFixedBlockDevice(const std::string& device, const std::string& sysRoot = "/sys");

}  // namespace platform
