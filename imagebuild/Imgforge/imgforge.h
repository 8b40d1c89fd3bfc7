// Imgforge: builds the system files of a disc image from a layout description file.
#pragma once

// Results of Imgforge().
namespace ImgforgeResult {
enum : int {
    Ok = 0,
    NoDirectory = 9,        // the layout path has no directory part
    CannotOpenLayout = 10,  // the layout file cannot be opened for reading
    FstFailed = 11,         // Tocforge failed
    FstTooLarge = 12,       // fst.bin is larger than 0x40000 bytes
    CannotLoadModule = 13,  // this library's string table cannot be had
    BootFilesFailed = 14,   // boot.bin or appldr.bin cannot be written, or no apploader
    DiscMapFailed = 15,     // the disc map file cannot be written
};
}

extern "C" {
// One build: fst.bin, boot.bin, appldr.bin, the disc map and their logs, all in the layout
// file's directory (the disc map in the root of that directory's drive). The path may be native
// or in drive form.
int Imgforge(const char* layoutPath);
}
