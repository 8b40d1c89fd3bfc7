// The emulator's disc map file and its log kvxfst.log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imagebuild/Imgforge/build_settings.h"
#include "platform/drives/drive_table.h"
#include "platform/text/ascii.h"

namespace imagebuild {

// A directory marker: a name whose last character is ".". It has no record and no names.
bool IsDirectoryMarker(const DiscFile& file);
// The same for the entry's name ("" for none), where the caller holds it.
inline bool IsDirectoryMarkerName(std::string_view name) { return !name.empty() && name.back() == '.'; }

// The map's name from the layout file's directory D (drive form, no trailing backslash): from
// D's fourth character on every backslash becomes "_", the last two characters go, and
// "fst.bin" follows. E:\Games\Demo gives E:\Games_Defst.bin. Nothing when D is not in drive
// form or too short for the name to stay in the drive's root.
std::optional<std::string> DiscMapName(const std::string& layoutDir);

// Distinct names in the order of first use, each with the byte offset of its copy in the table.
class NameTable {
public:
    uint32_t Add(std::string_view name);
    const std::string& Bytes() const { return bytes_; }
    const std::vector<std::pair<uint32_t, std::string>>& Entries() const { return entries_; }

private:
    void Grow();

    std::string bytes_;
    std::vector<std::pair<uint32_t, std::string>> entries_;
    // Open addressing over the entries: a slot holds 0 (free) or 1 + the entry's index, beside the
    // hash of its name; at most half the slots are taken.
    std::vector<uint32_t> slots_;
    std::vector<uint32_t> hashes_;
};

// Fills dirNameOffset, fileNameOffset and firstCluster of every record of DvdFiles, then of
// SystemFiles (directory markers skipped). First clusters come from the FAT volume on the raw
// source of the DVD root's drive; problems are reported on `out` and leave 0.
void LookUpFirstClusters(const std::string& dvdRoot, DiscFileList& userFiles, DiscFileList& systemFiles,
                         NameTable& dirNames, NameTable& fileNames, const platform::DriveTable& drives, FILE* out);

// Writes the disc map for D and its log: 0, or -1 when the map cannot be named, created or
// written.
int WriteDiscMap(const std::string& layoutDir, const BuildSettings& settings, const platform::DriveTable& drives,
                 FILE* out);

}  // namespace imagebuild
