#include "imagebuild/Imgforge/imgforge.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "imagebuild/Forgekit/disc_file.h"
#include "imagebuild/Imgforge/boot_files.h"
#include "imagebuild/Imgforge/disc_map.h"
#include "imagebuild/tests/build_fixture.h"
#include "platform/drives/drive_presence.h"
#include "platform/drives/drive_table.h"
#include "platform/module/module.h"
#include "platform/module/string_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/bounded_child.h"
#include "platform/testing/current_directory.h"
#include "platform/testing/environment.h"
#include "platform/testing/mount_table_file.h"

using imagebuild_test::Be32;
using kit_test::readBytes;
using kit_test::readFile;
using kit_test::writeFile;

namespace {

struct UserFile {
    std::string path;  // relative to the DVD root, '\' separated
    uint64_t size;     // bytes on disk; ignored when !present
    bool present = true;
};

struct MapRecord {
    uint32_t offset, lastByte, firstCluster;
    std::string dirName, fileName;
};

// A decoded disc map.
struct DiscMap {
    std::vector<MapRecord> records;
    uint32_t fill = 0;
};

std::string CString(const std::vector<uint8_t>& bytes, size_t at) {
    std::string s;
    while (at < bytes.size() && bytes[at]) s.push_back(static_cast<char>(bytes[at++]));
    return s;
}

DiscMap Decode(const std::vector<uint8_t>& bytes) {
    DiscMap map;
    size_t at = 0;
    struct Raw {
        uint32_t w[5];
    };
    std::vector<Raw> raw;
    while (true) {
        Raw r{};
        for (int i = 0; i < 5; ++i) r.w[i] = Be32(bytes, at + 4 * i);
        if (r.w[0] == 0xFFFFFFFF && r.w[1] == 0xFFFFFFFF && r.w[2] == 0xFFFFFFFF && r.w[3] == 0xFFFFFFFF) break;
        raw.push_back(r);
        at += 20;
    }
    map.fill = Be32(bytes, at + 16);
    const size_t dirs = at + 20;
    size_t seven = dirs;
    while (seven < bytes.size() && bytes[seven] != 0x07) ++seven;
    EXPECT_LT(seven, bytes.size());
    const size_t files = seven + 1;
    for (const Raw& r : raw)
        map.records.push_back({r.w[0], r.w[1], r.w[2], CString(bytes, dirs + r.w[4]), CString(bytes, files + r.w[3])});
    return map;
}

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A drive E: whose mount directory holds Games/Demo (the layout) and Games/Demo/root (the DVD
// root), with a FAT image filled from the same tree as the drive's raw source.
class ImgforgeBuild : public ::testing::Test {
protected:
    void TearDown() override { DvdFiles.Clear(); }

    std::string Mount() const { return settings.Scratch().file("mnt"); }
    std::string Demo() const { return Mount() + "/Games/Demo"; }
    std::string Image() const { return settings.Scratch().file("disk.img"); }

    void MakeTree(const std::vector<UserFile>& files) {
        std::filesystem::create_directories(Demo() + "/root");
        for (const auto& f : files)
            if (f.present) settings.Scratch().makeFile("mnt/Games/Demo/root/" + Slashed(f.path), f.size);
        settings.Scratch().makeFile("mnt/bi2.bin", 0x2000);
    }

    // mkfs.fat, an optional filler that pushes later files above cluster 65535, then the tree.
    void MakeImage(int fatBits, uint64_t sizeKiB, uint64_t fillerBytes = 0) {
        fat_test::MakeImage(Image(), fatBits, sizeKiB, {"-s", "1"});
        if (fillerBytes) fat_test::CopyIn(Image(), settings.Scratch().makeFile("filler", fillerBytes), "filler.bin");
        ASSERT_EQ(fat_test::Run({"mcopy", "-s", "-i", Image(), Mount() + "/Games", Mount() + "/bi2.bin", "::/"}), 0);
        settings.MapDrive('E', Mount(), Image());
        apploader = settings.Scratch().makeFile("tools/apploader.img", 0x100);
        settings.SetToolsValue("KvxApploaderPath", apploader);
    }

    std::string Layout(const std::vector<UserFile>& files, const std::string& placement = "beg",
                       const std::string& alignments = "bin=32\r\n") {
        std::string text =
            "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=E:\\Games\\Demo\\root\r\nPlacement=" + placement +
            "\r\nUserStart=0x0\r\nUserAlign=0x20\r\nDvdFillByte=0xA5\r\n\r\n[DiskID]\r\nGameShort=DEMO\r\n"
            "Company=A4\r\nDiskNumber=0x0\r\nGameVersion=0x1\r\nStreaming=on\r\nGameName=Demo Game\r\n"
            "\r\n[BB2]\r\nGameApp=main.dol\r\nFstStart=0x20440\r\nFstMaxLen=0x40000\r\n"
            "FstEndAddress=0x80400000\r\n\r\n[FileAlignment]\r\n" +
            alignments + "\r\n[UserFiles]\r\n.,0,0,0\r\n";
        std::string lastDir;
        for (const auto& f : files) {
            auto cut = f.path.rfind('\\');
            std::string dir = cut == std::string::npos ? "" : f.path.substr(0, cut);
            if (dir != lastDir && !dir.empty()) text += dir + "\\.,0,0,0\r\n";
            lastDir = dir;
            text += f.path + "," + std::to_string(f.present ? f.size : 77) + ",0,0\r\n";
        }
        writeFile(Demo() + "/demo.vxq", text);
        return "E:\\Games\\Demo\\demo.vxq";
    }

    // Runs a build and returns its result; standard output is kept in `output`.
    int Build(const std::string& layoutPath) {
        testing::internal::CaptureStdout();
        int result = Imgforge(layoutPath.c_str());
        output = testing::internal::GetCapturedStdout();
        return result;
    }

    void ExpectMapMatchesImage(const std::vector<UserFile>& files, bool forwards = true) {
        const auto map = Decode(readBytes(Mount() + "/Games_Defst.bin"));
        const auto fst = readBytes(Demo() + "/fst.bin");
        ASSERT_EQ(map.records.size(), 4 + files.size());
        EXPECT_EQ(map.fill, 0xA5u);
        // System files first, then the user files; both lists backwards when placed from the end.
        std::vector<MapRecord> system(map.records.begin(), map.records.begin() + 4);
        std::vector<MapRecord> user(map.records.begin() + 4, map.records.end());
        if (!forwards) {
            std::reverse(system.begin(), system.end());
            std::reverse(user.begin(), user.end());
        }
        struct Expected {
            uint32_t offset, length;
            const char* dir;
            const char* file;
        };
        const Expected sys[4] = {{0, 0x440, "/hd0/Games/Demo/root/../", "boot.bin"},
                                 {0x440, 0x2000, "/hd0/", "bi2.bin"},
                                 {0x2440, 0x1E000, "/hd0/Games/Demo/root/../", "appldr.bin"},
                                 {0x20440, static_cast<uint32_t>(fst.size()), "/hd0/Games/Demo/root/../", "fst.bin"}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(system[i].offset, sys[i].offset) << sys[i].file;
            EXPECT_EQ(system[i].lastByte, sys[i].offset + sys[i].length - 1) << sys[i].file;
            EXPECT_EQ(system[i].dirName, sys[i].dir);
            EXPECT_EQ(system[i].fileName, sys[i].file);
        }
        const char* onImage[4] = {"Games/Demo/boot.bin", "bi2.bin", "Games/Demo/appldr.bin", "Games/Demo/fst.bin"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(system[i].firstCluster, fat_test::FirstCluster(Image(), onImage[i])) << onImage[i];
        EXPECT_NE(system[1].firstCluster, 0u);
        for (size_t i = 0; i < files.size(); ++i) {
            const UserFile& f = files[i];
            SCOPED_TRACE(f.path);
            auto cut = f.path.rfind('\\');
            std::string dir =
                "/hd0/Games/Demo/root/" + (cut == std::string::npos ? "" : Slashed(f.path.substr(0, cut)) + "/");
            EXPECT_EQ(user[i].dirName, dir);
            EXPECT_EQ(user[i].fileName, cut == std::string::npos ? f.path : f.path.substr(cut + 1));
            const uint32_t length = f.present ? static_cast<uint32_t>(f.size) : 77;
            EXPECT_EQ(user[i].lastByte, user[i].offset + length - 1);
            const uint32_t expected =
                f.present ? fat_test::FirstCluster(Image(), "Games/Demo/root/" + Slashed(f.path)) : 0;
            EXPECT_EQ(user[i].firstCluster, expected);
            if (f.present && f.size > 0) {
                EXPECT_NE(expected, 0u);
            }
        }
    }

    imagebuild_test::ScratchSettings settings;
    std::string apploader;
    std::string output;
};

std::vector<UserFile> SampleTree() {
    std::vector<UserFile> files = {
        {"main.dol", 5000},          {"README.TXT", 100},      {"movies\\Opening Sequence.thp", 3000},
        {"movies\\intro.thp", 1200}, {"data\\empty.bin", 0},   {"data\\missing.bin", 0, false},
        {"data\\x.bin", 600},        {"data\\intro.thp", 700},
    };
    // A directory longer than one 512-byte cluster.
    for (int i = 0; i < 40; ++i) files.push_back({"many\\entry number " + std::to_string(i) + ".dat", 10});
    return files;
}

TEST_F(ImgforgeBuild, DiscMapOnFat32MatchesMtools) {
    const auto files = SampleTree();
    MakeTree(files);
    MakeImage(32, 48000, 66000ull * 512);
    ASSERT_EQ(Build(Layout(files)), ImgforgeResult::Ok) << output;
    // The system files just written are not on the volume yet.
    EXPECT_NE(output.find("Can't open file E:\\Games\\Demo\\root\\..\\boot.bin to read cluster information\n"),
              std::string::npos);
    ExpectMapMatchesImage(files);
    // Once they are, a second build finds them there too.
    ASSERT_EQ(fat_test::Run({"mcopy", "-o", "-i", Image(), Demo() + "/boot.bin", Demo() + "/appldr.bin",
                             Demo() + "/fst.bin", "::/Games/Demo"}),
              0);
    ASSERT_EQ(Build("E:\\Games\\Demo\\demo.vxq"), ImgforgeResult::Ok) << output;
    ExpectMapMatchesImage(files);
    EXPECT_GT(fat_test::FirstCluster(Image(), "Games/Demo/root/main.dol"), 65535u);
    // The one missing file is the only message now.
    EXPECT_EQ(output, "Can't open file E:\\Games\\Demo\\root\\data\\missing.bin to read cluster information\n");

    // Same file name in two directories: one file-name entry, two directory names.
    const auto bytes = readBytes(Mount() + "/Games_Defst.bin");
    const std::string text(bytes.begin(), bytes.end());
    const size_t once = text.find(std::string("\0intro.thp\0", 11));
    ASSERT_NE(once, std::string::npos);
    EXPECT_EQ(text.find(std::string("\0intro.thp\0", 11), once + 1), std::string::npos);
    auto map = Decode(bytes);
    EXPECT_EQ(map.records[4 + 3].fileName, map.records[4 + 7].fileName);
    EXPECT_NE(map.records[4 + 3].dirName, map.records[4 + 7].dirName);

    const std::string log = readFile(Demo() + "/kvxfst.log");
    EXPECT_EQ(log.rfind("    word     byte     byte     byte  dirname filename    first      vxq\n", 0), 0u);
    EXPECT_NE(log.find("\nTable offset Directory Name /name\n" + std::string(34, '=') + "\n"), std::string::npos);
    EXPECT_NE(log.find("\n       0      440        0      43f"), std::string::npos) << log;
}

TEST_F(ImgforgeBuild, DiscMapOnFat16FromANativeLayoutPathPlacedFromTheEnd) {
    const auto files = SampleTree();
    MakeTree(files);
    MakeImage(16, 30000);
    Layout(files, "end");
    ASSERT_EQ(Build(Demo() + "/demo.vxq"), ImgforgeResult::Ok) << output;
    ExpectMapMatchesImage(files, false);
}

// A backslash first and no drive: the layout lies on the current drive, as the layout editor takes it.
TEST_F(ImgforgeBuild, RootRelativeLayoutPathLiesOnTheCurrentDrive) {
    const std::vector<UserFile> files = {{"main.dol", 5000}, {"a.bin", 100}};
    MakeTree(files);
    MakeImage(32, 40000);
    Layout(files);
    kit_test::CurrentDirectory inDemo(Demo());
    ASSERT_EQ(Build("\\Games\\Demo\\demo.vxq"), ImgforgeResult::Ok) << output;
    ExpectMapMatchesImage(files);
    // The same from the drive's root, and back to it from below.
    std::filesystem::remove(Mount() + "/Games_Defst.bin");
    kit_test::CurrentDirectory inRoot(Demo() + "/root");
    ASSERT_EQ(Build("\\Games\\Demo\\..\\Demo\\demo.vxq"), ImgforgeResult::Ok) << output;
    EXPECT_TRUE(std::filesystem::exists(Mount() + "/Games_Defst.bin"));
}

TEST_F(ImgforgeBuild, BootBlockAndApploaderCopy) {
    const std::vector<UserFile> files = {{"main.dol", 5000}, {"a.bin", 100}};
    MakeTree(files);
    MakeImage(32, 40000);
    ASSERT_EQ(Build(Layout(files)), ImgforgeResult::Ok) << output;
    const auto boot = readBytes(Demo() + "/boot.bin");
    ASSERT_EQ(boot.size(), 0x440u);
    EXPECT_EQ(std::string(boot.begin(), boot.begin() + 6), "DEMOA4");
    EXPECT_EQ(boot[6], 0);
    EXPECT_EQ(boot[7], 1);
    EXPECT_EQ(boot[8], 1);
    EXPECT_EQ(Be32(boot, 0x1C), 0xC2339F3Du);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&boot[0x20])), "Demo Game");
    const uint32_t fstSize = static_cast<uint32_t>(std::filesystem::file_size(Demo() + "/fst.bin"));
    const uint32_t userStart = 0x20440 + 0x40000;
    EXPECT_EQ(Be32(boot, 0x420), userStart);  // main.dol is the first user file
    EXPECT_EQ(Be32(boot, 0x424), 0x20440u);
    EXPECT_EQ(Be32(boot, 0x428), fstSize);
    EXPECT_EQ(Be32(boot, 0x42C), fstSize);
    EXPECT_EQ(Be32(boot, 0x430), (0x80400000u - fstSize) & ~0x1Fu);
    EXPECT_EQ(Be32(boot, 0x434), userStart);
    EXPECT_EQ(Be32(boot, 0x438), 5000u + 32 - (userStart + 5000) % 32 + 100);  // a.bin aligned to 32
    for (size_t i : {size_t{0x09}, size_t{0x1B}, size_t{0x60}, size_t{0x41F}, size_t{0x43C}})
        EXPECT_EQ(boot[i], 0) << i;

    const auto appldr = readBytes(Demo() + "/appldr.bin");
    ASSERT_EQ(appldr.size(), 0x1E000u);
    const auto source = readBytes(apploader);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), appldr.begin()));
    EXPECT_TRUE(std::all_of(appldr.begin() + 0x100, appldr.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ImgforgeBuild, FailuresAndTheirResults) {
    const std::vector<UserFile> files = {{"main.dol", 10}};
    MakeTree(files);
    MakeImage(32, 40000);
    const std::string layout = Layout(files);

    EXPECT_EQ(Build("demo.vxq"), ImgforgeResult::NoDirectory);
    EXPECT_EQ(Build("E:\\Games\\Demo\\absent.vxq"), ImgforgeResult::CannotOpenLayout);
    EXPECT_EQ(Build("Q:\\unmapped\\demo.vxq"), ImgforgeResult::CannotOpenLayout);
    // A directory is no layout: it never reads as an empty one.
    std::filesystem::create_directories(Demo() + "/dir.vxq");
    EXPECT_EQ(Build("E:\\Games\\Demo\\dir.vxq"), ImgforgeResult::CannotOpenLayout);

    // A layout in the drive's root leaves too short a directory for the map's name.
    std::filesystem::copy_file(Demo() + "/demo.vxq", Mount() + "/root.vxq");
    EXPECT_EQ(Build("E:\\root.vxq"), ImgforgeResult::DiscMapFailed);
    // A layout on no drive has no drive root for the map.
    const std::string elsewhere = settings.Scratch().file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::copy_file(Demo() + "/demo.vxq", elsewhere + "/demo.vxq");
    EXPECT_EQ(Build(elsewhere + "/demo.vxq"), ImgforgeResult::DiscMapFailed);
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/fst.bin"));

    // fst.bin cannot be created where a directory of that name stands.
    std::filesystem::create_directories(elsewhere + "/fst.bin.d");
    std::filesystem::remove(elsewhere + "/fst.bin");
    std::filesystem::create_directories(elsewhere + "/fst.bin");
    EXPECT_EQ(Build(elsewhere + "/demo.vxq"), ImgforgeResult::FstFailed);

    // An apploader whose read fails (a process's memory file fails at offset 0) is no short one.
    settings.SetToolsValue("KvxApploaderPath", "/proc/self/mem");
    EXPECT_EQ(Build(layout), ImgforgeResult::BootFilesFailed);

    // No usable apploader: 14, with an empty boot.bin left behind.
    settings.SetToolsValue("KvxApploaderPath", settings.Scratch().file("no-such-apploader"));
    EXPECT_EQ(Build(layout), ImgforgeResult::BootFilesFailed);
    EXPECT_EQ(std::filesystem::file_size(Demo() + "/boot.bin"), 0u);
}

// A `fat` drive is there only while its volume is mounted on its directory: before, the bare
// directory beneath holds the layout and its tree, but no path on the drive names them.
TEST_F(ImgforgeBuild, OnAFatDriveWithNothingMountedNoFileIsFound) {
    const std::vector<UserFile> files = {{"main.dol", 5000}, {"a.bin", 100}};
    MakeTree(files);
    MakeImage(32, 40000);
    const std::string layout = Layout(files);
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, {'E', Mount(), Image(), 0, platform::VolumeBackend::Fat}));
    kit_test::MountTableFile mounts;
    const kit_test::ScopedEnv table(platform::kMountTableVariable, mounts.path());
    EXPECT_EQ(Build(layout), ImgforgeResult::CannotOpenLayout);
    EXPECT_FALSE(std::filesystem::exists(Demo() + "/fst.bin"));
    EXPECT_FALSE(std::filesystem::exists(Mount() + "/Games_Defst.bin"));

    mounts.mount(Mount(), Image());
    ASSERT_EQ(Build(layout), ImgforgeResult::Ok) << output;
    ExpectMapMatchesImage(files);
}

// A FIFO (with a reader, so that nothing would wait), a device node or a link standing at one of
// the files a build writes is refused and left as it is: the table, the boot files and the disc map
// fail with their results, a log is left out. Nothing reaches the FIFO's reader, the device or the
// file the link names.
TEST_F(ImgforgeBuild, AFifoADeviceOrALinkAtAnOutputIsLeftAlone) {
    const std::vector<UserFile> files = {{"main.dol", 10}};
    MakeTree(files);
    MakeImage(32, 40000);
    const std::string layout = Layout(files);
    const std::string secret = settings.Scratch().write("outside/secret", "secret");
    const bool canMakeDevices = ::mknod(settings.Scratch().file("probe").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    struct Output {
        std::string path;
        int result;
    };
    const Output outputs[] = {
        {Demo() + "/fst.bin", ImgforgeResult::FstFailed},
        {Demo() + "/fst.log", ImgforgeResult::Ok},
        {Demo() + "/boot.bin", ImgforgeResult::BootFilesFailed},
        {Demo() + "/appldr.bin", ImgforgeResult::BootFilesFailed},
        {Mount() + "/Games_Defst.bin", ImgforgeResult::DiscMapFailed},
        {Demo() + "/kvxfst.log", ImgforgeResult::Ok},
    };
    enum class Kind { Fifo, Device, Link };
    kit_test::setEnv("KVX_FST_LOG", "1");
    for (const Output& o : outputs) {
        for (const Kind kind : {Kind::Fifo, Kind::Device, Kind::Link}) {
            SCOPED_TRACE(o.path + " kind " + std::to_string(static_cast<int>(kind)));
            std::filesystem::remove(o.path);
            int reader = -1;
            std::filesystem::file_type type = std::filesystem::file_type::symlink;
            if (kind == Kind::Fifo) {
                ASSERT_EQ(::mkfifo(o.path.c_str(), 0600), 0);
                reader = ::open(o.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
                ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 1 << 18), 0x1E000);  // the largest output fits
                type = std::filesystem::file_type::fifo;
            } else if (kind == Kind::Device) {
                if (!canMakeDevices) continue;
                ASSERT_EQ(::mknod(o.path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
                type = std::filesystem::file_type::character;
            } else {
                std::filesystem::create_symlink(secret, o.path);
            }
            EXPECT_EQ(Build(layout), o.result);
            EXPECT_EQ(std::filesystem::symlink_status(o.path).type(), type);
            if (reader >= 0) {
                char byte;
                EXPECT_LE(::read(reader, &byte, 1), 0);
                ::close(reader);
            }
            EXPECT_EQ(readFile(secret), "secret");
            std::filesystem::remove(o.path);
        }
    }
    kit_test::unsetEnv("KVX_FST_LOG");
    EXPECT_EQ(Build(layout), ImgforgeResult::Ok);
}

TEST_F(ImgforgeBuild, TableAboveItsLimitIsRefused) {
    MakeTree({});
    MakeImage(32, 40000);
    std::vector<UserFile> files;
    files.reserve(1400);
    for (int i = 0; i < 1400; ++i) files.push_back({"d\\" + std::string(200, 'n') + std::to_string(i), 1, false});
    Layout(files);
    EXPECT_EQ(Build("E:\\Games\\Demo\\demo.vxq"), ImgforgeResult::FstTooLarge);
    EXPECT_GT(std::filesystem::file_size(Demo() + "/fst.bin"), 0x40000u);
}

TEST_F(ImgforgeBuild, EachBuildStartsWithItsOwnAlignmentTable) {
    const std::vector<UserFile> files = {{"a.bin", 10}, {"b.bin", 10}};
    MakeTree(files);
    MakeImage(32, 40000);
    ASSERT_EQ(Build(Layout(files, "beg", "bin=32768\r\n")), 0) << output;
    auto first = Decode(readBytes(Mount() + "/Games_Defst.bin"));
    EXPECT_EQ(first.records[5].offset % 32768, 0u);
    ASSERT_EQ(Build(Layout(files, "beg", "")), 0) << output;
    auto second = Decode(readBytes(Mount() + "/Games_Defst.bin"));
    EXPECT_EQ(second.records[5].offset, second.records[4].offset + 10);
}

TEST(DiscMapName, FollowsTheFixedRule) {
    struct Case {
        const char* dir;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{
             {"E:\\Games\\Demo", "E:\\Games_Defst.bin"},
             {"E:\\Layouts", "E:\\Layoufst.bin"},
             {"E:\\a\\b\\c\\d", "E:\\a_b_cfst.bin"},
             {"E:\\ab", "E:\\fst.bin"},
         })
        EXPECT_EQ(imagebuild::DiscMapName(c.dir).value_or("none"), c.name) << c.dir;
    for (const char* tooShort : {"E:", "E:\\", "E:\\a", "\\tmp\\games\\demo", ""})
        EXPECT_FALSE(imagebuild::DiscMapName(tooShort)) << tooShort;
}

}  // namespace

namespace {

TEST_F(ImgforgeBuild, WithoutAReadableVolumeEveryFirstClusterIsZero) {
    const std::vector<UserFile> files = {{"main.dol", 5000}, {"gone.bin", 0, false}};
    MakeTree(files);
    MakeImage(32, 40000);
    struct Case {
        const char* what;
        std::string raw;
        const char* message;
    };
    const std::string notFat = settings.Scratch().makeFile("not-fat.img", 4096);
    for (const Case& c : std::vector<Case>{
             {"no raw source", "", "Can't open volume\n"},
             {"a raw source that cannot be opened", settings.Scratch().file("absent.img"), "Can't open volume\n"},
             {"a raw source that is no FAT volume", notFat, "Can't read volume\n"}}) {
        settings.MapDrive('E', Mount(), c.raw);
        ASSERT_EQ(Build(Layout(files)), ImgforgeResult::Ok) << c.what;
        EXPECT_EQ(output, std::string(c.message) +
                              "Can't open file E:\\Games\\Demo\\root\\gone.bin to read cluster information\n")
            << c.what;
        for (const auto& record : Decode(readBytes(Mount() + "/Games_Defst.bin")).records)
            EXPECT_EQ(record.firstCluster, 0u) << c.what << " " << record.fileName;
    }
}

// Without a volume a user file is opened by its native path: one that leads out of the DVD root
// through a link (to a file, to a directory, by way of the root's parent) is not opened; a link
// that stays inside, or leads back in, is.
TEST_F(ImgforgeBuild, WithoutAVolumeUserFilesThatLeadOutOfTheDvdRootAreNotOpened) {
    const std::vector<UserFile> files = {{"main.dol", 5000},        {"out.bin", 0, false},
                                         {"etc\\secret", 0, false}, {"up\\outside\\secret", 0, false},
                                         {"inside.dol", 0, false},  {"up\\root\\main.dol", 0, false}};
    MakeTree(files);
    MakeImage(32, 40000);
    const std::string outside = settings.Scratch().write("mnt/Games/Demo/outside/secret", "secret");
    const std::string root = Demo() + "/root";
    std::filesystem::create_symlink(outside, root + "/out.bin");
    std::filesystem::create_directory_symlink(Demo() + "/outside", root + "/etc");
    std::filesystem::create_directory_symlink("..", root + "/up");
    std::filesystem::create_symlink("main.dol", root + "/inside.dol");
    settings.MapDrive('E', Mount());
    ASSERT_EQ(Build(Layout(files)), ImgforgeResult::Ok) << output;
    EXPECT_EQ(output,
              "Can't open volume\n"
              "Can't open file E:\\Games\\Demo\\root\\out.bin to read cluster information\n"
              "Can't open file E:\\Games\\Demo\\root\\etc\\secret to read cluster information\n"
              "Can't open file E:\\Games\\Demo\\root\\up\\outside\\secret to read cluster information\n");
}

// A FIFO named where the build reads a file (a user file without a volume, the apploader) is
// refused at once: the user file gets its open failure and first cluster 0, the apploader fails the
// boot files, and no read waits for a writer.
TEST_F(ImgforgeBuild, AFifoNamedAsAFileItReadsIsRefusedWithoutWaiting) {
    const std::vector<UserFile> files = {{"main.dol", 5000}, {"pipe.bin", 0, false}};
    MakeTree(files);
    MakeImage(32, 40000);
    ASSERT_EQ(::mkfifo((Demo() + "/root/pipe.bin").c_str(), 0600), 0);
    const std::string fifoApploader = settings.Scratch().file("tools/apploader.fifo");
    ASSERT_EQ(::mkfifo(fifoApploader.c_str(), 0600), 0);
    settings.MapDrive('E', Mount());
    const std::string layout = Layout(files);
    const std::string kept = settings.Scratch().file("build-output");
    struct Case {
        const char* what;
        std::string apploader;
        int result;
        std::string output;
    } cases[] = {
        {"a user file", apploader, ImgforgeResult::Ok,
         "Can't open volume\nCan't open file E:\\Games\\Demo\\root\\pipe.bin to read cluster information\n"},
        {"the apploader", fifoApploader, ImgforgeResult::BootFilesFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.SetToolsValue("KvxApploaderPath", c.apploader);
        // The build runs in a child of its own: one that waits on the FIFO is ended after the bound.
        const kit_test::ChildOutcome outcome = kit_test::runInChild([&] {
            const int result = Build(layout);
            writeFile(kept, output);
            return result;
        });
        ASSERT_TRUE(outcome.ended) << "the build waited on the FIFO";
        EXPECT_EQ(outcome.code, c.result);
        if (!c.output.empty()) EXPECT_EQ(readFile(kept), c.output);
    }
}

// kvxfst.log is made without printf: every line must be what its printf format gives, here with
// values of one to eight digits, an empty file (last byte below its offset) and a missing one.
// The log is written in pieces: enough files that it spans several.
TEST_F(ImgforgeBuild, DiscMapLogLinesAreTheirPrintfForms) {
    auto files = SampleTree();
    for (int i = 0; i < 5000; ++i)
        files.push_back({"level " + std::to_string(i / 100) + "\\asset number " + std::to_string(i) + ".bin", 1});
    MakeTree(files);
    MakeImage(16, 30000);
    Layout(files, "end");
    ASSERT_EQ(Build("E:\\Games\\Demo\\demo.vxq"), ImgforgeResult::Ok) << output;

    const auto map = readBytes(Mount() + "/Games_Defst.bin");
    std::vector<std::string> names = {"..\\fst.bin", "..\\appldr.bin", "\\hd0\\bi2.bin", "..\\boot.bin"};
    for (auto f = files.rbegin(); f != files.rend(); ++f) names.push_back(f->path);
    auto line = [](const char* format, auto... values) {
        char text[512];
        std::snprintf(text, sizeof text, format, static_cast<unsigned long>(values)...);
        return std::string(text);
    };
    std::string expected =
        "    word     byte     byte     byte  dirname filename    first      vxq\n"
        "  offset   length   offset      end   offset   offset  cluster     name\n" +
        std::string(71, '=') + "\n";
    size_t at = 0;
    for (const std::string& name : names) {
        const uint32_t offset = Be32(map, at), last = Be32(map, at + 4);
        expected += line("%8.1lx %8.1lx %8.1lx %8.1lx %8.1lx %8.1lx  %8.1lx ", offset / 4, last - offset + 1, offset,
                         last, Be32(map, at + 16), Be32(map, at + 12), Be32(map, at + 8)) +
                    name + "\n";
        at += 20;
    }
    ASSERT_EQ(Be32(map, at), 0xFFFFFFFFu);
    at += 20;
    for (const char* title : {"Directory Name", "File Name"}) {
        expected += "\nTable offset " + std::string(title) + " /name\n" + std::string(34, '=') + "\n";
        const size_t table = at;
        while (at < map.size() && map[at] != 0x07) {
            const std::string name = CString(map, at);
            expected += line("%8.1lx  ", at - table) + name + "\n";
            at += name.size() + 1;
        }
        ++at;  // the 0x07 between the tables
    }
    EXPECT_GT(expected.size(), 2u * 256 * 1024);
    EXPECT_EQ(readFile(Demo() + "/kvxfst.log"), expected);
    EXPECT_NE(expected.find(" 5705"), std::string::npos);  // eight-digit offsets near the disc's end
}

// Which apploader the companion-tools values choose: a usable path alone wins; of two, the date
// texts decide byte by byte as signed characters, equal dates (also two missing ones) give the
// maker's, and a date that does not fit its 40-byte buffer counts as missing.
TEST(ApploaderChoice, PathsAndDateTexts) {
    auto read =
        platform::StringTable::fromFile(platform::moduleFileContaining(reinterpret_cast<const void*>(&Imgforge)));
    ASSERT_TRUE(read) << read.status();
    const platform::StringTable names = std::move(*read);
    struct Case {
        const char* what;
        bool makerExists, consoleExists;
        const char* makerDate;  // null: value not written
        const char* consoleDate;
        const char* chosen;  // "maker", "console" or ""
    };
    const std::string tooLong(40, '9');
    const Case cases[] = {
        {"neither usable", false, false, "2002", "2001", ""},
        {"only the maker's", true, false, "2001", "2002", "maker"},
        {"only the console maker's", false, true, "2002", "2001", "console"},
        {"both, no dates", true, true, nullptr, nullptr, "maker"},
        {"both, only the maker's date", true, true, "2001", nullptr, "maker"},
        {"both, only the console maker's date", true, true, nullptr, "2001", "console"},
        {"both, equal dates", true, true, "2001/05/01", "2001/05/01", "maker"},
        {"both, later console date", true, true, "2001/05/01", "2002/01/01", "console"},
        {"both, later maker date", true, true, "2002/01/01", "2001/12/31", "maker"},
        {"both, the longer text continues the other", true, true, "2001", "2001/1", "console"},
        {"both, a high byte is negative", true, true, "2001\xE9", "2001a", "console"},
        {"both, maker date too long for its buffer", true, true, tooLong.c_str(), "1", "console"},
    };
    for (const Case& c : cases) {
        imagebuild_test::ScratchSettings settings;
        const std::string maker = settings.Scratch().file("tools/maker.img");
        const std::string console = settings.Scratch().file("tools/console.img");
        if (c.makerExists) settings.Scratch().makeFile("tools/maker.img", 16);
        if (c.consoleExists) settings.Scratch().makeFile("tools/console.img", 16);
        settings.SetToolsValue("KvxApploaderPath", maker);
        settings.SetToolsValue("KzmApploaderPath", console);
        if (c.makerDate) settings.SetToolsValue("KvxApploaderDate", c.makerDate);
        if (c.consoleDate) settings.SetToolsValue("KzmApploaderDate", c.consoleDate);
        const std::string expected = std::string(c.chosen) == "maker"     ? maker
                                     : std::string(c.chosen) == "console" ? console
                                                                          : "";
        EXPECT_EQ(imagebuild::ChooseApploader(names, platform::DriveTable::load(), platform::SettingsStore()), expected)
            << c.what;
    }
}

}  // namespace
