// Writes a layout description for a DVD root tree, as the layout editor's -new would: every
// directory and file in the order of a name-sorted scan, with Windows line ends. The demo uses
// it where the console editor is not built.
//
// write_sample_layout DVDROOT_NATIVE DVDROOT_DRIVE_FORM OUTPUT
#include "platform/drives/directory_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Scan(const fs::path& dir, const std::string& prefix, FILE* out) {
    std::vector<fs::directory_entry> entries{fs::directory_iterator(dir), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return platform::compareNamesIgnoringCase(a.path().filename().string(), b.path().filename().string()) < 0;
    });
    for (const auto& e : entries)
        if (e.is_regular_file())
            std::fprintf(out, "%s%s,%ju,0,0\r\n", prefix.c_str(), e.path().filename().c_str(),
                         static_cast<uintmax_t>(e.file_size()));
    for (const auto& e : entries)
        if (e.is_directory()) {
            std::string sub = prefix + e.path().filename().string() + "\\";
            std::fprintf(out, "%s.,0,0,0\r\n", sub.c_str());
            Scan(e.path(), sub, out);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_sample_layout DVDROOT_NATIVE DVDROOT_DRIVE_FORM OUTPUT\n");
        return 2;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    std::fprintf(out,
                 "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=%s\r\nPlacement=beg\r\nUserStart=0x0\r\n"
                 "UserAlign=0x20\r\nDvdFillByte=0x0\r\n\r\n[DiskID]\r\nGameShort=SMPL\r\nCompany=01\r\n"
                 "DiskNumber=0x0\r\nGameVersion=0x0\r\nStreaming=off\r\nGameName=Sample Disc\r\n\r\n[BB2]\r\n"
                 "GameApp=main.dol\r\nFstStart=0x20440\r\nFstMaxLen=0x40000\r\nFstEndAddress=0x80400000\r\n"
                 "\r\n[FileAlignment]\r\nthp=32768\r\nadp=32768\r\n\r\n[UserFiles]\r\n.,0,0,0\r\n",
                 argv[2]);
    Scan(argv[1], "", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
