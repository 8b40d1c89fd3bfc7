#include "platform/drives/fixed_drive.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace fs = std::filesystem;

bool isFixedBlockDevice(const std::string& device, const std::string& sysRoot) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return false;
    }
    // sysfs finds the device by its number, whatever its node is called: /sys/dev/block/<major>:<minor>
    // leads to the device's directory. A partition's "removable" attribute lies with its disk, one
    // directory up.
    const std::string number = std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    std::error_code error;
    fs::path node = fs::canonical(fs::path(sysRoot) / "dev" / "block" / number, error);
    if (error) {
        return false;
    }
    if (fs::exists(node / "partition", error)) {
        node = node.parent_path();
    }
    std::ifstream removable(node / "removable");
    char flag = 0;
    return removable.get(flag) && flag == '0';
}

bool isFixedDrive(char letter, const DriveTable& table, const std::string& sysRoot) {
    const std::optional<DriveEntry> entry = table.find(letter);
    if (!entry || entry->rawSource.empty() || !table.isThere(letter)) {
        return false;
    }
    std::error_code error;
    if (fs::is_regular_file(entry->rawSource, error)) {
        return true;  // an image file
    }
    return isFixedBlockDevice(entry->rawSource, sysRoot);
}

}  // namespace platform
