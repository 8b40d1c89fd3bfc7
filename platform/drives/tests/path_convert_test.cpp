/*
 * Exercises conversion between drive-form paths (a letter and colon, or two leading separators and
 * a letter) and native paths against a DriveTable. It also covers the helpers that make paths
 * absolute, split them, and break them into normalised components. Most tests walk a table of
 * input, expected status and expected path, and check the path only when the status is Ok. Several
 * tables map a drive to the current directory, so relative and root-relative inputs land on that
 * drive wherever the test runs.
 */
#include "platform/drives/path_convert.h"

#include "platform/drives/drive_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::DriveEntry;
using platform::DriveTable;
using platform::StatusCode;

// The entries are irregular on purpose of the cases below: e is lowercase with a trailing slash, F
// lies inside E, R is the native root, S is not normalised and T is relative.
DriveTable sampleTable() {
    return DriveTable({
        DriveEntry{'e', "/mnt/emu/", "/dev/sdb1", 0, platform::VolumeBackend::Fat},
        DriveEntry{'F', "/mnt/emu/inner", "", 0, platform::VolumeBackend::Image},
        DriveEntry{'R', "/", "", 0, platform::VolumeBackend::Image},
        DriveEntry{'S', "/srv//disc/./", "", 0, platform::VolumeBackend::Image},  // edited by hand
        DriveEntry{'T', "relative/dir", "", 0, platform::VolumeBackend::Image},
    });
}

// Drive form is a letter and colon, or two leading separators of either kind. The rest is
// normalised so that . and .. never climb above the mount point; E:\..\..\etc\passwd, for example,
// gives /mnt/emu/etc/passwd. A letter with no entry, or one with a relative mount point, is
// UnmappedDrive. Any other input counts as native and only has its backslashes turned into
// slashes, so "1:\x" becomes "1:/x".
TEST(PathConvertTest, DriveFormToNative) {
    struct Case {
        const char* input;
        StatusCode error;
        const char* native;
    } cases[] = {
        {"E:\\Games\\Root", StatusCode::Ok, "/mnt/emu/Games/Root"},
        {"e:/Games/Root", StatusCode::Ok, "/mnt/emu/Games/Root"},
        {"//e/Games/Root", StatusCode::Ok, "/mnt/emu/Games/Root"},
        {"\\\\E\\Games\\Root\\", StatusCode::Ok, "/mnt/emu/Games/Root"},
        {"E:", StatusCode::Ok, "/mnt/emu"},
        {"E:\\", StatusCode::Ok, "/mnt/emu"},
        {"E:Games", StatusCode::Ok, "/mnt/emu/Games"},
        {"E:\\a\\.\\b\\..\\c", StatusCode::Ok, "/mnt/emu/a/c"},
        {"E:\\..", StatusCode::Ok, "/mnt/emu"},  // .. at the root stays there
        {"E:\\..\\..\\etc\\passwd", StatusCode::Ok, "/mnt/emu/etc/passwd"},
        {"//e/../x", StatusCode::Ok, "/mnt/emu/x"},
        {"F:\\a", StatusCode::Ok, "/mnt/emu/inner/a"},
        {"R:\\tmp", StatusCode::Ok, "/tmp"},
        {"R:\\", StatusCode::Ok, "/"},
        {"S:\\x", StatusCode::Ok, "/srv/disc/x"},
        {"T:\\x", StatusCode::UnmappedDrive, ""},  // no absolute mount point
        {"Q:\\Games", StatusCode::UnmappedDrive, ""},
        {"//q/x", StatusCode::UnmappedDrive, ""},
        {"/home/dev/a b", StatusCode::Ok, "/home/dev/a b"},    // native paths pass
        {"/home/dev/../x", StatusCode::Ok, "/home/dev/../x"},  // ...untouched but for separators
        {"files\\sub\\a.bin", StatusCode::Ok, "files/sub/a.bin"},
        {"//server/share", StatusCode::Ok, "//server/share"},  // not a letter: native
        {"1:\\x", StatusCode::Ok, "1:/x"},
        {"", StatusCode::InvalidArgument, ""},
    };
    const DriveTable table = sampleTable();
    for (const auto& c : cases) {
        const auto result = platform::toNativePath(c.input, table);
        // The input is added to each failure message so that the failing row can be found.
        EXPECT_EQ(result.status, c.error) << c.input;
        if (c.error == StatusCode::Ok) {
            EXPECT_EQ(result.path, c.native) << c.input;
        }
    }
}

// The native path is normalised first and then matched by whole components against the longest
// mount point that holds it, with R at / catching whatever no other drive holds. For example,
// /mnt/emu/../x becomes /mnt/x, which only R holds, giving R:\mnt\x. A drive-form input comes back
// normalised, and a relative one lies on no drive.
TEST(PathConvertTest, NativeToDriveForm) {
    struct Case {
        const char* input;
        StatusCode error;
        const char* drive;
    } cases[] = {
        {"/mnt/emu/Games/Root", StatusCode::Ok, "E:\\Games\\Root"},
        {"/mnt/emu", StatusCode::Ok, "E:\\"},
        {"/mnt/emu/", StatusCode::Ok, "E:\\"},
        {"/mnt/emu/inner/a", StatusCode::Ok, "F:\\a"},           // the longest mount point wins
        {"/mnt/emu/innerx/a", StatusCode::Ok, "E:\\innerx\\a"},  // whole components only
        {"/mnt/emux", StatusCode::Ok, "R:\\mnt\\emux"},
        {"/mnt/emu/./a//b", StatusCode::Ok, "E:\\a\\b"},
        {"/mnt/emu/../x", StatusCode::Ok, "R:\\mnt\\x"},  // .. resolved before matching
        {"/mnt/emu/inner/../a", StatusCode::Ok, "E:\\a"},
        {"/srv/disc/sub", StatusCode::Ok, "S:\\sub"},  // mount point in its normal form
        {"/srv/discs", StatusCode::Ok, "R:\\srv\\discs"},
        {"e:/x/../y", StatusCode::Ok, "E:\\y"},  // drive form comes back normalised
        {"relative/path", StatusCode::NotOnAnyDrive, ""},
        {"", StatusCode::InvalidArgument, ""},
    };
    const DriveTable table = sampleTable();
    for (const auto& c : cases) {
        const auto result = platform::toDriveForm(c.input, table);
        EXPECT_EQ(result.status, c.error) << c.input;
        if (c.error == StatusCode::Ok) {
            EXPECT_EQ(result.path, c.drive) << c.input;
        }
    }
    // With no entry at /, a path outside every mount point has no drive form.
    const DriveTable noRoot({DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Fat}});
    EXPECT_EQ(platform::toDriveForm("/srv/x", noRoot).status, StatusCode::NotOnAnyDrive);
}

// The current directory is a drive's mount point here, so that relative paths land on it.
TEST(PathConvertTest, AnyPathMadeAbsoluteThenDriveForm) {
    // The current directory is normalised so it can match the normalised paths the conversion
    // builds.
    const std::string here = std::filesystem::current_path().lexically_normal().string();
    // W's mount point is the current directory, so relative inputs and those starting with a
    // single backslash land on W, while E shows that absolute paths still go to their own drive.
    const DriveTable table({
        DriveEntry{'W', here, "", 0, platform::VolumeBackend::Image},
        DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Image},
    });
    struct Case {
        const char* input;
        StatusCode error;
        const char* driveForm;
    } cases[] = {
        {"layouts\\game.vxq", StatusCode::Ok, "W:\\layouts\\game.vxq"},
        {"./a/../b.vxq", StatusCode::Ok, "W:\\b.vxq"},
        {".", StatusCode::Ok, "W:\\"},
        {"/mnt/emu/Games/../Root/", StatusCode::Ok, "E:\\Root"},
        {"mnt\\emu\\x", StatusCode::Ok, "W:\\mnt\\emu\\x"},  // backslashes of a native path are separators
        // A backslash first: on the current drive, never above its root.
        {"\\mnt\\emu\\x", StatusCode::Ok, "W:\\mnt\\emu\\x"},
        {"\\Games\\..\\..\\x.vxq", StatusCode::Ok, "W:\\x.vxq"},
        {"\\", StatusCode::Ok, "W:\\"},
        {"e:/Games//Root", StatusCode::Ok, "E:\\Games\\Root"},
        {"//e/Games", StatusCode::Ok, "E:\\Games"},
        {"/srv/elsewhere", StatusCode::NotOnAnyDrive, ""},
        {"", StatusCode::InvalidArgument, ""},
    };
    for (const auto& c : cases) {
        const auto result = platform::toAbsoluteDriveForm(c.input, table);
        EXPECT_EQ(result.status, c.error) << c.input;
        if (c.error == StatusCode::Ok) {
            EXPECT_EQ(result.path, c.driveForm) << c.input;
        }
    }
    // Without a table, absolutePath joins a relative path to the current directory with slashes
    // and normalises a native absolute one. It leaves drive form exactly as written.
    EXPECT_EQ(platform::absolutePath("sub\\x.bin"), here + "/sub/x.bin");
    EXPECT_EQ(platform::absolutePath("/srv/a/./b/../c"), "/srv/a/c");
    EXPECT_EQ(platform::absolutePath("E:\\kept\\as\\it\\is"), "E:\\kept\\as\\it\\is");
}

TEST(PathConvertTest, ARootRelativePathLiesOnTheCurrentDrive) {
    const std::filesystem::path here = std::filesystem::current_path().lexically_normal();
    // The longest mount point that holds the current directory is the current drive.
    const DriveTable table({
        DriveEntry{'P', here.parent_path().string(), "", 0, platform::VolumeBackend::Image},
        DriveEntry{'W', here.string(), "", 0, platform::VolumeBackend::Image},
        DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Image},
    });
    // W, not P, is the current drive, because its mount point is the longer of the two holding the
    // current directory; the root-relative path goes below it.
    EXPECT_EQ(platform::rootRelativePath("\\Games\\G1\\f.vxq", table), (here / "Games/G1/f.vxq").string());
    EXPECT_EQ(platform::rootRelativePath("\\", table), here.string());
    EXPECT_TRUE(platform::isRootRelativePath("\\Games"));
    // Two leading backslashes make drive form and a forward slash a native absolute path, so
    // neither counts as root-relative, and neither does the empty string.
    EXPECT_FALSE(platform::isRootRelativePath("\\\\e\\Games"));  // drive form
    EXPECT_FALSE(platform::isRootRelativePath("/Games"));
    EXPECT_FALSE(platform::isRootRelativePath(""));
    // Made absolute by the same rule.
    EXPECT_EQ(platform::absolutePath("\\Games\\G1\\f.vxq", table), (here / "Games/G1/f.vxq").string());
    // Outside every mapped drive the native root stands in.
    const DriveTable elsewhere({DriveEntry{'E', "/mnt/emu", "", 0, platform::VolumeBackend::Image}});
    // No drive holds the current directory here, so a root-relative path goes under the native
    // root.
    EXPECT_EQ(platform::rootRelativePath("\\Games\\G1\\f.vxq", elsewhere), "/Games/G1/f.vxq");
    // The .. is resolved before joining, so \Games\..\G1 gives /G1.
    EXPECT_EQ(platform::absolutePath("\\Games\\..\\G1\\f.vxq", elsewhere), "/G1/f.vxq");
    // The root-relative path becomes /mnt/emu/x under the native root, and that lies on E.
    const auto onE = platform::toAbsoluteDriveForm("\\mnt\\emu\\x", elsewhere);
    ASSERT_TRUE(onE);
    EXPECT_EQ(onE.path, "E:\\x");
}

// Splitting uses the last separator of either kind. With no separator the directory part is empty,
// and with a trailing one the name part is.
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

// componentsBelowRoot normalises both paths and returns the components of path that follow those
// of root, or nullopt when root's components are not a whole prefix. For example,
// /srv/dvd/sub/../x/ normalises to srv, dvd, x, which leaves {x}. An empty root or an empty path
// gives nullopt.
TEST(PathConvertTest, ComponentsBelowARootGoByWholeNormalisedComponents) {
    using Names = std::vector<std::string>;
    using Parts = std::optional<Names>;
    // current_path is absolute, so it can serve as the root for the relative case below.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string root;
        std::string path;
        Parts below;
    } const cases[] = {
        {"/srv/dvd", "/srv/dvd", Names{}},
        {"/srv/dvd/", "/srv/dvd/sub/./f.bin", Names{"sub", "f.bin"}},
        {"/srv/dvd", "/srv/dvd/sub/../x/", Names{"x"}},
        {"/", "/a", Names{"a"}},
        {"/srv/dvd", "/srv/dvdx", std::nullopt},
        {"/srv/dvd", "/srv/dvd/../other", std::nullopt},
        {"/srv/dvd/sub", "/srv/dvd", std::nullopt},
        // A relative path is taken against the current directory.
        {here, "sub/f", Names{"sub", "f"}},
        {"", "/srv", std::nullopt},
        {"/srv", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::componentsBelowRoot(c.root, c.path), c.below) << c.root << " " << c.path;
    // Empty components from a doubled slash are dropped, and .. removes the component before it.
    EXPECT_EQ(platform::normalPathComponents("/a//b/../c"), (Names{"a", "c"}));
}

}  // namespace
