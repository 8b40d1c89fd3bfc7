#include "platform/drives/path_convert.h"

#include "platform/drives/drive_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using platform::DriveEntry;
using platform::DriveTable;
using platform::PathError;

DriveTable sampleTable() {
    return DriveTable({
        DriveEntry{'e', "/mnt/emu/", "/dev/sdb1", 0, platform::VolumeBackend::Fat},
        DriveEntry{'F', "/mnt/emu/inner", "", 0, platform::VolumeBackend::Image},
        DriveEntry{'R', "/", "", 0, platform::VolumeBackend::Image},
        DriveEntry{'S', "/srv//disc/./", "", 0, platform::VolumeBackend::Image},  // edited by hand
        DriveEntry{'T', "relative/dir", "", 0, platform::VolumeBackend::Image},
    });
}

TEST(PathConvertTest, DriveFormToNative) {
    struct Case {
        const char* input;
        PathError error;
        const char* native;
    } cases[] = {
        {"E:\\Games\\Root", PathError::None, "/mnt/emu/Games/Root"},
        {"e:/Games/Root", PathError::None, "/mnt/emu/Games/Root"},
        {"//e/Games/Root", PathError::None, "/mnt/emu/Games/Root"},
        {"\\\\E\\Games\\Root\\", PathError::None, "/mnt/emu/Games/Root"},
        {"E:", PathError::None, "/mnt/emu"},
        {"E:\\", PathError::None, "/mnt/emu"},
        {"E:Games", PathError::None, "/mnt/emu/Games"},
        {"E:\\a\\.\\b\\..\\c", PathError::None, "/mnt/emu/a/c"},
        {"E:\\..", PathError::None, "/mnt/emu"},  // .. at the root stays there
        {"E:\\..\\..\\etc\\passwd", PathError::None, "/mnt/emu/etc/passwd"},
        {"//e/../x", PathError::None, "/mnt/emu/x"},
        {"F:\\a", PathError::None, "/mnt/emu/inner/a"},
        {"R:\\tmp", PathError::None, "/tmp"},
        {"R:\\", PathError::None, "/"},
        {"S:\\x", PathError::None, "/srv/disc/x"},
        {"T:\\x", PathError::UnmappedDrive, ""},  // no absolute mount point
        {"Q:\\Games", PathError::UnmappedDrive, ""},
        {"//q/x", PathError::UnmappedDrive, ""},
        {"/home/dev/a b", PathError::None, "/home/dev/a b"},    // native paths pass
        {"/home/dev/../x", PathError::None, "/home/dev/../x"},  // ...untouched but for separators
        {"files\\sub\\a.bin", PathError::None, "files/sub/a.bin"},
        {"//server/share", PathError::None, "//server/share"},  // not a letter: native
        {"1:\\x", PathError::None, "1:/x"},
        {"", PathError::Empty, ""},
    };
    const DriveTable table = sampleTable();
    for (const auto& c : cases) {
        const auto result = platform::toNativePath(c.input, table);
        EXPECT_EQ(result.error, c.error) << c.input;
        if (c.error == PathError::None) {
            EXPECT_EQ(result.path, c.native) << c.input;
        }
    }
}

TEST(PathConvertTest, NativeToDriveForm) {
    struct Case {
        const char* input;
        PathError error;
        const char* drive;
    } cases[] = {
        {"/mnt/emu/Games/Root", PathError::None, "E:\\Games\\Root"},
        {"/mnt/emu", PathError::None, "E:\\"},
        {"/mnt/emu/", PathError::None, "E:\\"},
        {"/mnt/emu/inner/a", PathError::None, "F:\\a"},           // the longest mount point wins
        {"/mnt/emu/innerx/a", PathError::None, "E:\\innerx\\a"},  // whole components only
        {"/mnt/emux", PathError::None, "R:\\mnt\\emux"},
        {"/mnt/emu/./a//b", PathError::None, "E:\\a\\b"},
        {"/mnt/emu/../x", PathError::None, "R:\\mnt\\x"},  // .. resolved before matching
        {"/mnt/emu/inner/../a", PathError::None, "E:\\a"},
        {"/srv/disc/sub", PathError::None, "S:\\sub"},  // mount point in its normal form
        {"/srv/discs", PathError::None, "R:\\srv\\discs"},
        {"e:/x/../y", PathError::None, "E:\\y"},  // drive form comes back normalised
        {"relative/path", PathError::NotOnAnyDrive, ""},
        {"", PathError::Empty, ""},
    };
    const DriveTable table = sampleTable();
    for (const auto& c : cases) {
        const auto result = platform::toDriveForm(c.input, table);
        EXPECT_EQ(result.error, c.error) << c.input;
        if (c.error == PathError::None) {
            EXPECT_EQ(result.path, c.drive) << c.input;
        }
    }
    const DriveTable noRoot({DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Fat}});
    EXPECT_EQ(platform::toDriveForm("/srv/x", noRoot).error, PathError::NotOnAnyDrive);
}

// The current directory is a drive's mount point here, so that relative paths land on it.
TEST(PathConvertTest, AnyPathMadeAbsoluteThenDriveForm) {
    const std::string here = std::filesystem::current_path().lexically_normal().string();
    const DriveTable table({
        DriveEntry{'W', here, "", 0, platform::VolumeBackend::Image},
        DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Image},
    });
    struct Case {
        const char* input;
        PathError error;
        const char* driveForm;
    } cases[] = {
        {"layouts\\game.vxq", PathError::None, "W:\\layouts\\game.vxq"},
        {"./a/../b.vxq", PathError::None, "W:\\b.vxq"},
        {".", PathError::None, "W:\\"},
        {"/mnt/emu/Games/../Root/", PathError::None, "E:\\Root"},
        {"\\mnt\\emu\\x", PathError::None, "E:\\x"},  // backslashes of a native path are separators
        {"e:/Games//Root", PathError::None, "E:\\Games\\Root"},
        {"//e/Games", PathError::None, "E:\\Games"},
        {"/srv/elsewhere", PathError::NotOnAnyDrive, ""},
        {"", PathError::Empty, ""},
    };
    for (const auto& c : cases) {
        const auto result = platform::toAbsoluteDriveForm(c.input, table);
        EXPECT_EQ(result.error, c.error) << c.input;
        if (c.error == PathError::None) {
            EXPECT_EQ(result.path, c.driveForm) << c.input;
        }
    }
    EXPECT_EQ(platform::absolutePath("sub\\x.bin"), here + "/sub/x.bin");
    EXPECT_EQ(platform::absolutePath("/srv/a/./b/../c"), "/srv/a/c");
    EXPECT_EQ(platform::absolutePath("E:\\kept\\as\\it\\is"), "E:\\kept\\as\\it\\is");
}

TEST(PathConvertTest, HostPathSplittingTakesBothSeparators) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"C:\\dir\\sub/file.vxq", "C:\\dir\\sub", "file.vxq"},
        {"/a/b\\c", "/a/b", "c"},
        {"file", "", "file"},
        {"dir/", "dir", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::pathDirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(platform::pathFileNamePart(c.path), c.name) << c.path;
    }
}

}  // namespace
