/*
 * Decides whether a drive letter lies on non-removable storage. An image file counts as fixed. A
 * block device is resolved to its entry under sysRoot's class/block tree, and it is fixed only
 * when its "removable" attribute starts with '0'. Every failed lookup yields false. The sysRoot
 * parameter lets the lookup run against another tree.
 */
#include "settings/fixed_drive.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

bool IsFixedBlockDevice(const std::string& device, const std::string& sysRoot)
{
    std::error_code error;
    if (!fs::is_block_file(device, error)) {
        return false;
    }
    // /sys/class/block/<name> leads to the device's directory; a partition's "removable" attribute
    // lies with its disk, one directory up.
    const fs::path name = fs::canonical(device, error).filename();
    if (error || name.empty()) {
        return false;
    }
    fs::path node = fs::canonical(fs::path(sysRoot) / "class" / "block" / name, error);
    if (error) {
        return false;
    }
    // A partition has a "partition" attribute, and its parent directory is the disk that carries
    // "removable".
    if (fs::exists(node / "partition", error)) {
        node = node.parent_path();
    }
    std::ifstream removable(node / "removable");
    char flag = 0;
    // An empty or unreadable attribute makes get fail, so the device counts as not fixed.
    return removable.get(flag) && flag == '0';
}

bool IsFixedDrive(char letter, const platform::DriveTable& table, const std::string& sysRoot)
{
    const std::optional<platform::DriveEntry> entry = table.find(letter);
    if (!entry || entry->rawSource.empty()) {
        return false;
    }
    std::error_code error;
    if (fs::is_regular_file(entry->rawSource, error)) {
        return true;  // an image file
    }
    return IsFixedBlockDevice(entry->rawSource, sysRoot);
}
