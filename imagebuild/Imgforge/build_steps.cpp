#include "imagebuild/Imgforge/build_steps.h"

#include <cstdio>
#include <filesystem>

#include "imagebuild/Forgekit/path_split.h"
#include "imagebuild/Imgforge/boot_files.h"
#include "imagebuild/Imgforge/build_settings.h"
#include "imagebuild/Imgforge/disc_map.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "imagebuild/Imgforge/layout_reader.h"
#include "imagebuild/Imgforge/placement.h"
#include "imagebuild/Tocforge/tocforge.h"
#include "imagebuild/paths/kit_paths.h"
#include "platform/base/read_file.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_snapshot.h"

namespace imagebuild {

int BuildImage(const char* layoutPath, const std::function<const platform::StringTable*()>& registryNames,
               bool enforceFstLimit) {
    const std::string given = layoutPath ? layoutPath : "";
    if (given.find_first_of("\\/") == std::string::npos) return ImgforgeResult::NoDirectory;
    // The build reads the settings once: the drive table and the companion tools' paths.
    const platform::SettingsSnapshot registry;
    const platform::DriveTable drives = platform::DriveTable::load(registry);
    const std::string layout = KitForm(given, drives);
    std::string layoutName, dir;
    if (!SplitPathAtBackslash(layout, layoutName, dir)) return ImgforgeResult::NoDirectory;

    DvdFiles.Clear();
    Alignments().Clear();

    BuildSettings& settings = Settings();
    {
        // A directory or other non-regular file, and a read error, leave the layout unread. The
        // file is read in pieces as the reading goes on: a large layout is never held whole.
        // A read that fails part way leaves the settings as they were and no entries.
        const platform::Result<std::FILE*> file = platform::openForReading(NativePath(layout, drives));
        if (!file) return ImgforgeResult::CannotOpenLayout;
        BuildSettings read = settings;
        const bool complete = ReadLayoutFile(*file, read, Alignments(), DvdFiles);
        std::fclose(*file);
        if (!complete) {
            DvdFiles.Clear();
            Alignments().Clear();
            return ImgforgeResult::CannotOpenLayout;
        }
        settings = read;
    }

    PlaceUserFiles(settings, Alignments(), DvdFiles, stdout);

    const std::string fstPath = dir + "\\fst.bin";
    if (WriteFstTable(fstPath.c_str(), drives) != TocforgeResult::Ok) return ImgforgeResult::FstFailed;
    std::error_code ec;
    const auto fstSize = std::filesystem::file_size(NativePath(fstPath, drives), ec);
    if (ec) return ImgforgeResult::FstFailed;
    settings.fstSize = static_cast<uint32_t>(fstSize);
    settings.fstMaxLen = settings.fstSize;
    if (enforceFstLimit && fstSize > kFstMaxSize) return ImgforgeResult::FstTooLarge;

    const platform::StringTable* names = registryNames();
    if (!names) return ImgforgeResult::CannotLoadModule;

    if (WriteBootFiles(*names, settings, dir + "\\boot.bin", drives, registry) != 0)
        return ImgforgeResult::BootFilesFailed;
    std::fflush(stdout);
    if (WriteDiscMap(dir, settings, drives, stdout) != 0) return ImgforgeResult::DiscMapFailed;
    std::fflush(stdout);
    return ImgforgeResult::Ok;
}

}  // namespace imagebuild
