/*
 * Points this process's settings store at machine and user hives under a root, either a private
 * scratch directory or one the caller gives, and clears the roots on destruction.
 */
#include "platform/testing/scratch_settings.h"

#include <filesystem>

#include "platform/drives/drive_table.h"

namespace kit_test {

ScratchSettings::ScratchSettings() {
    // own_ is optional, so only the default constructor makes a directory and, when the object
    // ends, removes it.
    own_.emplace("kit-settings");
    root_ = own_->path();
    apply();
}

ScratchSettings::ScratchSettings(const std::string& root) : root_(root) { apply(); }

bool ScratchSettings::mapDrive(char letter, const std::string& directory) {
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = letter;
    entry.mountPoint = directory;
    entry.backend = platform::VolumeBackend::Image;
    return platform::setDriveEntry(store, entry).ok();
}

void ScratchSettings::apply() {
    const platform::SettingsRoots hives = roots();
    // A hive is refused when group or others may write to it, whatever the umask gave.
    for (const std::string& directory : {hives.machine, hives.user}) {
        // create_directories makes missing parents and does nothing when the directory already
        // exists.
        std::filesystem::create_directories(directory);
        std::filesystem::permissions(directory,
                                     std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    platform::setSettingsRoots(hives);
}

ScratchSettings::~ScratchSettings() { platform::setSettingsRoots({}); }

}  // namespace kit_test
