/*
 * Writes the boot file and the apploader copy for a disc image. BootBlock lays settings out at
 * fixed big-endian offsets. ChooseApploader picks between two apploaders named in the machine
 * settings store. WriteBootFiles opens the boot file, writes appldr.bin in that file's directory,
 * and returns -1 on any failure.
 */
#include "imagebuild/Imgforge/boot_files.h"

#include <cstring>
#include <filesystem>

#include "common/kit_registry_names.h"
#include "imagebuild/Forgekit/path_split.h"
#include "imagebuild/paths/kit_paths.h"
#include "platform/base/read_file.h"
#include "platform/bytes/big_endian.h"
#include "platform/settings/settings_store.h"

namespace imagebuild {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    platform::bigendian::store32(out.data() + at, value);
}

// A companion-tools value that fits its buffer, else "".
std::string ToolsValue(const platform::SettingsReader& store, const std::string& key,
                       const platform::StringTable& names, unsigned id, size_t bufferSize) {
    std::string value;
    const std::string name = names.text(id);
    if (name.empty()) return {};
    if (store.readString(platform::Hive::Machine, key, name, value, bufferSize) != platform::StatusCode::Ok) return {};
    return value;
}

// The error-code overloads keep a missing or unreadable path from throwing. The path must convert
// through the drive table and name an existing non-directory.
bool Usable(const std::string& path, const platform::DriveTable& drives) {
    if (path.empty()) return false;
    std::string native = NativePath(path, drives);
    std::error_code ec;
    return !native.empty() && std::filesystem::exists(native, ec) && !std::filesystem::is_directory(native, ec);
}

}  // namespace

std::vector<uint8_t> BootBlock(const BuildSettings& s) {
    std::vector<uint8_t> block(kBootBlockSize, 0);
    // Fixed-width fields are copied whole, so gameShort, company and gameName must hold 4, 2 and
    // 64 bytes; unset bytes stay zero.
    std::memcpy(&block[0x000], s.gameShort, 4);
    std::memcpy(&block[0x004], s.company, 2);
    block[0x006] = s.diskNumber;
    block[0x007] = s.gameVersion;
    block[0x008] = s.streaming;
    Put32(block, 0x01C, 0xC2339F3D);
    std::memcpy(&block[0x020], s.gameName, 64);
    Put32(block, 0x420, s.gameAppOffset);
    Put32(block, 0x424, s.fstStart);
    Put32(block, 0x428, s.fstSize);
    Put32(block, 0x42C, s.fstMaxLen);
    // The FST's start below its end address, rounded down to a multiple of 32: end 0x81800000 and
    // size 0x1234 give 0x817FEDCC, stored as 0x817FEDC0.
    Put32(block, 0x430, (s.fstEndAddress - s.fstSize) & ~0x1Fu);
    Put32(block, 0x434, s.userStart);
    Put32(block, 0x438, s.userLength);
    return block;
}

std::string ChooseApploader(const platform::StringTable& names, const platform::DriveTable& drives,
                            const platform::SettingsReader& store) {
    const std::string key = names.text(IDS_REG_TOOLS_KEY);
    if (key.empty()) return {};
    const std::string makerPath = ToolsValue(store, key, names, IDS_REG_KVX_APPLOADER_PATH, 260);
    const std::string consolePath = ToolsValue(store, key, names, IDS_REG_KZM_APPLOADER_PATH, 260);
    const std::string makerDate = ToolsValue(store, key, names, IDS_REG_KVX_APPLOADER_DATE, 40);
    const std::string consoleDate = ToolsValue(store, key, names, IDS_REG_KZM_APPLOADER_DATE, 40);
    const bool makerUsable = Usable(makerPath, drives);
    const bool consoleUsable = Usable(consolePath, drives);
    if (!makerUsable && !consoleUsable) return {};
    // When exactly one is usable, it wins regardless of dates.
    if (makerUsable != consoleUsable) return makerUsable ? makerPath : consolePath;
    // Both: the greater date text wins, compared bytewise as signed chars, the terminator included.
    const char* a = makerDate.c_str();
    const char* b = consoleDate.c_str();
    while (*a && *a == *b) ++a, ++b;
    // Equal dates stop at both terminators, so the maker path wins ties. "2003" against "2004"
    // stops at '3' versus '4' and picks the console path, and a maker date that is a prefix of the
    // console one loses.
    return static_cast<signed char>(*b) > static_cast<signed char>(*a) ? consolePath : makerPath;
}

int WriteBootFiles(const platform::StringTable& names, const BuildSettings& settings, const std::string& bootPath,
                   const platform::DriveTable& drives, const platform::SettingsReader& registry) {
    FILE* boot = OpenKitFile(bootPath, "wb", drives);
    if (!boot) return -1;
    const std::string apploader = ChooseApploader(names, drives, registry);
    if (apploader.empty()) {
        FinishWrite(boot);  // left empty
        return -1;
    }
    FILE* source = OpenKitFile(apploader, "rb", drives);
    if (!source) {
        FinishWrite(boot);  // left empty
        return -1;
    }
    // appldr.bin always gets exactly kApploaderSize bytes, whatever the source's length.
    std::vector<uint8_t> copy(kApploaderSize, 0);
    // A short apploader leaves the rest zero; a read error is no short apploader.
    const bool read = platform::readSome(source, copy.data(), copy.size()).ok();
    std::fclose(source);
    if (!read) {
        FinishWrite(boot);  // left empty
        return -1;
    }

    std::string name, dir;
    // The result is ignored: with no backslash, dir stays empty and the copy is opened as
    // "\appldr.bin".
    SplitPathAtBackslash(bootPath, name, dir);
    FILE* appldr = OpenKitFile(dir + "\\appldr.bin", "wb", drives);
    if (!appldr) {
        FinishWrite(boot);  // left empty
        return -1;
    }
    const auto block = BootBlock(settings);
    bool good = std::fwrite(block.data(), 1, block.size(), boot) == block.size();
    // FinishWrite comes first in each && so both files are finished even after a failed write. The
    // result is 0 only when both writes and both finishes succeed.
    good = FinishWrite(boot) && good;
    bool copied = std::fwrite(copy.data(), 1, copy.size(), appldr) == copy.size();
    good = FinishWrite(appldr) && copied && good;
    return good ? 0 : -1;
}

}  // namespace imagebuild
