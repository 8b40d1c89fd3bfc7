/*
 * Checks that drive entries written through setDriveEntry, and entries written by hand as raw
 * settings values, come back through DriveTable::load, and that removeDriveEntry takes one away.
 * Letters are stored and found without regard to case: 'e' is written and found as 'E', and the
 * hand-made key "h" is found with 'h'.
 */
#include "platform/drives/drive_table.h"

#include "platform/drives/path_convert.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>

namespace {

TEST(DriveTableTest, EntriesRoundTripThroughTheMachineHive) {
    const kit_test::ScratchDir scratch("drive-table");
    const std::string& root = scratch.path();
    // Both hive directories lie under the scratch directory, machine first and user second.
    platform::SettingsStore store({root + "/machine", root + "/user"}, true);

    ASSERT_TRUE(
        platform::setDriveEntry(store, {'e', "/mnt/emu", "/var/lib/emu.img", 1048576, platform::VolumeBackend::Image}));
    ASSERT_TRUE(platform::setDriveEntry(store, {'G', "/mnt/g", "", 0, platform::VolumeBackend::Fat}));
    // A digit is not a drive letter, so the entry is refused with InvalidArgument rather than
    // stored.
    EXPECT_EQ(platform::setDriveEntry(store, {'1', "/x", "", 0, platform::VolumeBackend::Fat}),
              platform::StatusCode::InvalidArgument);
    // An entry edited by hand with a number offset and an unknown backend.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, "platform\\drives\\h", "MountPoint", "/mnt/h"));
    // This key has only MountPoint and a numeric RawOffset; load still accepts it and takes Fat as
    // its backend.
    ASSERT_TRUE(store.writeNumber(platform::Hive::Machine, "platform\\drives\\h", "RawOffset", 512));
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, "platform\\drives\\z", "MountPoint", "/mnt/z"));
    // "ntfs" is not a backend load accepts, so Z is dropped, leaving E, G and H.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, "platform\\drives\\z", "Backend", "ntfs"));

    const auto table = platform::DriveTable::load(store);
    ASSERT_EQ(table.entries().size(), 3u);  // Z is refused
    const auto e = table.find('E');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->letter, 'E');
    EXPECT_EQ(e->mountPoint, "/mnt/emu");
    EXPECT_EQ(e->rawSource, "/var/lib/emu.img");
    EXPECT_EQ(e->rawOffset, 1048576u);
    EXPECT_EQ(e->backend, platform::VolumeBackend::Image);
    ASSERT_TRUE(table.find('h'));
    EXPECT_EQ(table.find('h')->rawOffset, 512u);
    EXPECT_EQ(table.find('h')->backend, platform::VolumeBackend::Fat);
    EXPECT_FALSE(table.find('z'));
    EXPECT_EQ(platform::toNativePath("e:\\Games", table).path, "/mnt/emu/Games");

    EXPECT_TRUE(platform::removeDriveEntry(store, 'g'));
    // A second removal of the same letter finds nothing and reports KeyMissing.
    EXPECT_EQ(platform::removeDriveEntry(store, 'g'), platform::StatusCode::KeyMissing);
    EXPECT_FALSE(platform::DriveTable::load(store).find('G'));
}

}  // namespace
