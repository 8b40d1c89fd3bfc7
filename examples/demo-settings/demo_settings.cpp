// Writes the two settings the demo needs into the settings store in effect (the demo points it
// at a scratch directory): a drive table entry and a companion-tools value.
//
// demo_settings drive LETTER MOUNT_DIR [RAW_SOURCE [OFFSET]]
// demo_settings tools VALUE_NAME VALUE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    platform::SettingsStore store;
    if (what == "drive" && argc >= 4 && argc <= 6 && platform::isDriveLetter(argv[2][0]) && argv[2][1] == '\0') {
        platform::DriveEntry entry;
        entry.letter = argv[2][0];
        entry.mountPoint = argv[3];
        entry.rawSource = argc > 4 ? argv[4] : "";
        entry.rawOffset = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 0;
        entry.backend = platform::VolumeBackend::Image;
        if (platform::setDriveEntry(store, entry)) return 0;
    } else if (what == "tools" && argc == 4) {
        if (store.writeString(platform::Hive::Machine, "Software\\Varnel\\Pellwin Development Kit Integration", argv[2],
                              argv[3]))
            return 0;
    } else {
        std::fprintf(stderr,
                     "usage: demo_settings drive LETTER MOUNT_DIR [RAW_SOURCE [OFFSET]]\n"
                     "       demo_settings tools VALUE_NAME VALUE\n");
        return 2;
    }
    std::fprintf(stderr, "demo_settings: cannot write the settings under %s\n",
                 store.hiveDirectory(platform::Hive::Machine).c_str());
    return 1;
}
