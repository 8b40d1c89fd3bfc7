/*
 * Test helpers that write a drive entry or a companion-tools value into the settings store,
 * throwing std::runtime_error when the write fails, and read big-endian 32-bit words from byte
 * buffers.
 */
#include "imagebuild/tests/build_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/bytes/big_endian.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"

namespace imagebuild_test {

void ScratchSettings::MapDrive(char letter, const std::string& mountPoint, const std::string& rawSource) {
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = letter;
    entry.mountPoint = mountPoint;
    entry.rawSource = rawSource;
    entry.backend = platform::VolumeBackend::Image;
    // An empty rawSource is stored as given, which leaves the drive with no FAT image to read.
    if (!platform::setDriveEntry(store, entry)) throw std::runtime_error("cannot write the drive table");
}

void ScratchSettings::SetToolsValue(const std::string& name, const std::string& value) {
    platform::SettingsStore store;
    if (!store.writeString(platform::Hive::Machine, "Software\\Varnel\\Pellwin Development Kit Integration", name,
                           value))
        throw std::runtime_error("cannot write " + name);
}

uint32_t Be32(const std::vector<uint8_t>& bytes, size_t at) {
    // A word needs four whole bytes: with 8 bytes, at 4 reads bytes 4 to 7, while at 5 throws.
    if (at + 4 > bytes.size()) throw std::out_of_range("Be32 past the end");
    return platform::bigendian::load32(bytes.data() + at);
}

}  // namespace imagebuild_test
