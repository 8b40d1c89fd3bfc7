// boot.bin (the boot block) and appldr.bin (the apploader copy).
#pragma once

#include <string>
#include <vector>

#include "imagebuild/Imgforge/build_settings.h"
#include "platform/drives/drive_table.h"
#include "platform/module/string_table.h"
#include "platform/settings/settings_store.h"

namespace imagebuild {

inline constexpr size_t kBootBlockSize = 0x440;
inline constexpr size_t kApploaderSize = 0x1E000;

// The 0x440 bytes of boot.bin for the settings.
std::vector<uint8_t> BootBlock(const BuildSettings& settings);

// The apploader path the companion-tools settings give (both usable: the later date text, the
// maker's on equal dates); empty when neither names an existing file. `names` is the module's
// string table of registry names.
std::string ChooseApploader(const platform::StringTable& names, const platform::DriveTable& drives,
                            const platform::SettingsReader& store);

// Writes boot.bin at bootPath (kit form) and appldr.bin beside it: 0, or -1 on any failure.
int WriteBootFiles(const platform::StringTable& names, const BuildSettings& settings, const std::string& bootPath,
                   const platform::DriveTable& drives, const platform::SettingsReader& registry);

}  // namespace imagebuild
