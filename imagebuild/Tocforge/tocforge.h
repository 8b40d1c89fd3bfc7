// Tocforge: writes the disc image's file system table fst.bin from the placed DvdFiles.
#pragma once

// Results of Tocforge().
namespace TocforgeResult {
enum : int {
    Ok = 0,
    CannotOpenFst = -1,         // fst.bin cannot be created, or writing it failed
    CannotOpenStringTemp = -2,  // the name table cannot be set up
};
}

namespace platform {
class DriveTable;
}

namespace imagebuild {
// Tocforge() with the drive table of the build that calls it.
int WriteFstTable(const char* fstPath, const platform::DriveTable& drives);
}  // namespace imagebuild

extern "C" {
// Writes the table to fstPath (a path that contains a backslash; see the image builder for the
// path forms). When KVX_FST_LOG is set, also writes fst.log beside it.
int Tocforge(const char* fstPath);
}
