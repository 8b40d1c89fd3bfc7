// Whether a drive is there: the rule against mount tables in the kernel's form, the table read from
// the settings settling it once, and a real loop mount of a FAT image where this process can make
// one.
#include "platform/drives/drive_presence.h"

#include "platform/base/error_text.h"
#include "platform/drives/fixed_drive.h"
#include "platform/drives/path_convert.h"
#include "platform/process/process.h"
#include "platform/settings/settings_snapshot.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/mount_table_file.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using platform::DriveEntry;
using platform::DriveTable;
using platform::StatusCode;
using platform::VolumeBackend;

class DrivePresenceTest : public ::testing::Test {
protected:
    DriveEntry fat(char letter, const std::string& mountPoint, const std::string& rawSource) const {
        return DriveEntry{letter, mountPoint, rawSource, 0, VolumeBackend::Fat};
    }

    kit_test::ScratchDir scratch_{"drive-presence"};
    std::string mnt_ = scratch_.makeDir("mnt");
    std::string image_ = scratch_.write("fat.img", "image");
    std::string other_ = scratch_.write("other.img", "other");
    kit_test::MountTableFile mounts_;
};

TEST_F(DrivePresenceTest, AFatDriveIsThereOnlyWhileItsVolumeIsMountedOnItsDirectory) {
    scratch_.makeDir("mnt/sub");
    fs::create_directory_symlink(mnt_, scratch_.file("link"));
    struct Mount {
        std::string point;
        std::string source;
        std::string type;
    };
    const struct Case {
        const char* label;
        std::vector<Mount> mounts;
        DriveEntry entry;
        bool there;
    } cases[] = {
        {"vfat from the raw source", {{mnt_, image_, "vfat"}}, fat('E', mnt_, image_), true},
        {"msdos from the raw source", {{mnt_, image_, "msdos"}}, fat('E', mnt_, image_), true},
        {"no raw source named", {{mnt_, "/dev/fake0", "vfat"}}, fat('E', mnt_, ""), true},
        {"the directory named through a link", {{mnt_, image_, "vfat"}}, fat('E', scratch_.file("link"), image_), true},
        {"nothing mounted", {}, fat('E', mnt_, image_), false},
        {"another file system", {{mnt_, image_, "ext4"}}, fat('E', mnt_, image_), false},
        {"covered by a later mount", {{mnt_, image_, "vfat"}, {mnt_, "tmpfs", "tmpfs"}}, fat('E', mnt_, image_), false},
        {"mounted above the directory", {{scratch_.path(), image_, "vfat"}}, fat('E', mnt_, image_), false},
        {"mounted below the directory", {{mnt_ + "/sub", image_, "vfat"}}, fat('E', mnt_, image_), false},
        {"from another image", {{mnt_, other_, "vfat"}}, fat('E', mnt_, image_), false},
        {"a directory that does not exist", {{mnt_, image_, "vfat"}}, fat('E', mnt_ + "/gone", image_), false},
        {"an image drive", {}, DriveEntry{'E', mnt_, "", 0, VolumeBackend::Image}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mounts_.clear();
        for (const Mount& m : c.mounts) mounts_.mount(m.point, m.source, m.type);
        EXPECT_EQ(platform::isDriveThere(c.entry, mounts_.path()), c.there);
    }
    // A mount table that cannot be read holds no mount.
    mounts_.mount(mnt_, image_);
    EXPECT_FALSE(platform::isDriveThere(fat('E', mnt_, image_), scratch_.file("no-such-table")));
}

// The table read from the settings settles each drive as it is read, from one reading of the mount
// table: a drive that is not there converts no path and is no fixed drive, and what the mount table
// says later changes nothing in a table already read. An entry without a backend is held to the
// rule of `fat`, which is what the table reads it as.
TEST_F(DrivePresenceTest, TheTableReadFromTheSettingsSettlesEachDriveOnce) {
    const kit_test::ScratchSettings settings;
    const std::string bare = scratch_.makeDir("bare");
    const std::string images = scratch_.makeDir("images");
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, fat('F', mnt_, image_)));
    ASSERT_TRUE(platform::setDriveEntry(store, fat('G', bare, image_)));
    ASSERT_TRUE(platform::setDriveEntry(store, DriveEntry{'I', images, image_, 0, VolumeBackend::Image}));
    ASSERT_TRUE(platform::setDriveEntry(store, fat('N', mnt_, other_)));
    ASSERT_TRUE(store.deleteValue(platform::Hive::Machine, std::string(platform::kDriveTableKey) + "\\N", "Backend"));
    mounts_.mount(mnt_, image_);

    const DriveTable table = DriveTable::load(platform::SettingsSnapshot(), mounts_.path());
    ASSERT_EQ(table.entries().size(), 4u);
    EXPECT_TRUE(table.isThere('F'));
    EXPECT_FALSE(table.isThere('g'));
    EXPECT_TRUE(table.isThere('I'));
    EXPECT_FALSE(table.isThere('N'));  // a volume is mounted there, but not from its raw source
    EXPECT_FALSE(table.isThere('Z'));

    fs::remove(mounts_.path());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(platform::toNativePath("F:\\Games\\G1", table).path, mnt_ + "/Games/G1");
        EXPECT_EQ(platform::toNativePath("//g/Games/G1", table).status, StatusCode::UnmappedDrive);
        EXPECT_EQ(platform::toNativePath("G:", table).status, StatusCode::UnmappedDrive);
        EXPECT_EQ(platform::toNativePath("I:\\x", table).path, images + "/x");
        EXPECT_EQ(platform::toNativePath("N:\\x", table).status, StatusCode::UnmappedDrive);
        EXPECT_TRUE(platform::isFixedDrive('F', table));
        EXPECT_FALSE(platform::isFixedDrive('G', table));
        EXPECT_FALSE(platform::isFixedDrive('N', table));
    }
    // A native path on a drive that is not there is still named in drive form.
    EXPECT_EQ(platform::toDriveForm(bare + "/Games", table).path, "G:\\Games");

    // Read again: what the mount table says now.
    mounts_.clear();
    mounts_.mount(bare, image_, "msdos");
    mounts_.mount(mnt_, other_);
    const DriveTable later = DriveTable::load(store, mounts_.path());
    EXPECT_FALSE(later.isThere('F'));
    EXPECT_TRUE(later.isThere('G'));
    EXPECT_TRUE(later.isThere('N'));
    EXPECT_EQ(platform::toNativePath("F:\\x", later).status, StatusCode::UnmappedDrive);
    EXPECT_EQ(platform::toNativePath("N:\\x", later).path, mnt_ + "/x");

    // A table made in memory holds what it is given.
    EXPECT_TRUE(DriveTable({fat('F', bare, image_)}).isThere('F'));
}

// This process honours the variable, so the table read on its own settings roots follows it; the
// drive service does not (the settings store's tests show the rule).
TEST_F(DrivePresenceTest, TheKitReadsTheMountTableTheVariableNames) {
    const kit_test::ScratchSettings settings;
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, fat('F', mnt_, image_)));
    mounts_.mount(mnt_, image_);
    {
        const kit_test::ScopedEnv variable(platform::kMountTableVariable, mounts_.path());
        EXPECT_EQ(platform::mountTablePath(), mounts_.path());
        EXPECT_TRUE(DriveTable::load().isThere('F'));
        EXPECT_EQ(platform::toNativePath("F:\\x").path, mnt_ + "/x");
    }
    const kit_test::ScopedEnv unset(platform::kMountTableVariable, std::nullopt);
    EXPECT_EQ(platform::mountTablePath(), platform::kKernelMountTable);
    EXPECT_FALSE(DriveTable::load().isThere('F'));  // nothing is mounted there in truth
    EXPECT_EQ(platform::toNativePath("F:\\x").status, StatusCode::UnmappedDrive);
}

class LoopMount {
public:
    explicit LoopMount(std::string directory) : directory_(std::move(directory)) {}
    ~LoopMount() { unmount(); }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // Empty when mounted, else why not.
    std::string mount(const std::string& image) {
        platform::CapturedRun run;
        if (!platform::runAndCapture({"/sbin/mkfs.fat", "-F", "12", image}, run) || !run.status.success()) {
            return "mkfs.fat cannot make the image: " + run.err;
        }
        if (!platform::runAndCapture({"/bin/mount", "-o", "loop", image, directory_}, run) || !run.status.success()) {
            return "cannot attach a loop device and mount it here: " + run.err;
        }
        mounted_ = true;
        return {};
    }
    void unmount() {
        if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
        mounted_ = false;
    }

private:
    std::string directory_;
    bool mounted_ = false;
};

// On the kernel's own mount table: a file system other than FAT mounted on the directory is no
// `fat` drive.
TEST_F(DrivePresenceTest, ARealMountOfAnotherFileSystemIsNoFatDrive) {
    const kit_test::ScratchSettings settings;
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, fat('T', mnt_, "")));
    if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here: " << platform::errorText(errno);
    }
    const DriveTable table = DriveTable::load(store, platform::kKernelMountTable);
    ::umount2(mnt_.c_str(), MNT_DETACH);
    EXPECT_FALSE(table.isThere('T'));
    EXPECT_EQ(platform::toNativePath("T:\\x", table).status, StatusCode::UnmappedDrive);
}

// A FAT image mounted on the directory through a loop device is the drive until it is unmounted.
TEST_F(DrivePresenceTest, ARealLoopMountOfAFatImage) {
    const kit_test::ScratchSettings settings;
    const std::string image = scratch_.file("real.img");
    fs::resize_file(scratch_.write("real.img", ""), 4u * 1024 * 1024);
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, fat('F', mnt_, image)));
    ASSERT_TRUE(platform::setDriveEntry(store, fat('O', mnt_, other_)));
    ASSERT_TRUE(platform::setDriveEntry(store, fat('T', mnt_, "")));
    LoopMount loop(mnt_);
    if (const std::string why = loop.mount(image); !why.empty()) GTEST_SKIP() << why;

    const DriveTable mounted = DriveTable::load(store, platform::kKernelMountTable);
    EXPECT_TRUE(mounted.isThere('F'));
    EXPECT_TRUE(platform::isFixedDrive('F', mounted));
    EXPECT_EQ(platform::toNativePath("F:\\BOOT.QZR", mounted).path, mnt_ + "/BOOT.QZR");
    EXPECT_FALSE(mounted.isThere('O'));  // the same directory, another raw source
    EXPECT_TRUE(mounted.isThere('T'));   // no raw source named

    loop.unmount();
    const DriveTable bare = DriveTable::load(store, platform::kKernelMountTable);
    EXPECT_FALSE(bare.isThere('F'));
    EXPECT_FALSE(platform::isFixedDrive('F', bare));
    EXPECT_EQ(platform::toNativePath("F:\\BOOT.QZR", bare).status, StatusCode::UnmappedDrive);
}

}  // namespace
