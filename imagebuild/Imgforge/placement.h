// Placement of the user files on the disc.
#pragma once

#include <cstdio>

#include "imagebuild/Imgforge/build_settings.h"

namespace imagebuild {

// The alignment a file takes: the table's entry for the text after the last "." of its name,
// else its own.
uint32_t EffectiveAlignment(const DiscFile& file, const AlignmentTable& alignments);

// Sets every entry's offset, UserStart, UserLength and (for the entry named GameApp)
// GameAppOffset. Positions are computed in 64 bits; a file that would pass the end of the disc
// (or, placed from the end, its start) is reported on `warnings`.
void PlaceUserFiles(BuildSettings& settings, const AlignmentTable& alignments, DiscFileList& files, FILE* warnings);

}  // namespace imagebuild
