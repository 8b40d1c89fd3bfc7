#include "imagebuild/tests/build_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/bytes/big_endian.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"

namespace imagebuild_test {

ScratchSettings::ScratchSettings() {
    std::filesystem::create_directories(scratch_.File("registry/machine"));
    std::filesystem::create_directories(scratch_.File("registry/user"));
    platform::setSettingsRoots({scratch_.File("registry/machine"), scratch_.File("registry/user")});
}

ScratchSettings::~ScratchSettings() { platform::setSettingsRoots({}); }

void ScratchSettings::MapDrive(char letter, const std::string& mountPoint, const std::string& rawSource) {
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = letter;
    entry.mountPoint = mountPoint;
    entry.rawSource = rawSource;
    entry.backend = platform::VolumeBackend::Image;
    if (!platform::setDriveEntry(store, entry)) throw std::runtime_error("cannot write the drive table");
}

void ScratchSettings::SetToolsValue(const std::string& name, const std::string& value) {
    platform::SettingsStore store;
    if (!store.writeString(platform::Hive::Machine, "Software\\Varnel\\Pellwin Development Kit Integration", name,
                           value))
        throw std::runtime_error("cannot write " + name);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

uint32_t Be32(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 4 > bytes.size()) throw std::out_of_range("Be32 past the end");
    return platform::bigendian::load32(bytes.data() + at);
}

}  // namespace imagebuild_test
