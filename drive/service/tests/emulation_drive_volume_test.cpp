// The emulation drive volume: its letter, the lock's retries and question, flush and unlock.
#include "drive/service/emulation_drive_volume.h"
#include "drive/service/tests/watcher_rig.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using drive::RegistryDriveVolume;
using testdrive::WatcherRig;

class DriveVolumeTest : public ::testing::Test {
protected:
    DriveVolumeTest() : volume_(platform::VolumeOptions{&rig_.fake(), rig_.recordPath()}) {
        volume_.SetSleep([this](int ms) { slept_ += ms; });
        volume_.SetRetryQuestion([this] { return ++questions_ < answersYes_ + 1; });
    }

    WatcherRig rig_;  // only for its settings, drive table and fake; its watcher is not started
    RegistryDriveVolume volume_;
    int slept_ = 0;
    int questions_ = 0;
    int answersYes_ = 0;  // how many questions get Retry before one gets Cancel
};

struct LetterCase {
    const char* label;
    const char* value;  // nullptr: no value at all
    bool read;
    const char* path;  // after the read ("" when unchanged from the initial "\\.\Z:")
};

void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.label; }

class LetterTest : public DriveVolumeTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(LetterTest, OnlyTheFirstCharacterCounts) {
    const LetterCase& c = GetParam();
    ASSERT_TRUE(volume_.SetLetter('Z'));
    rig_.setLetterValue(c.value != nullptr ? c.value : "");
    EXPECT_EQ(volume_.ReadLetterFromRegistry(), c.read);
    EXPECT_STREQ(volume_.VolumePath(), *c.path != '\0' ? c.path : "\\\\.\\Z:");
}

INSTANTIATE_TEST_SUITE_P(
    Values, LetterTest,
    ::testing::Values(
        LetterCase{"Letter", "E", true, "\\\\.\\E:"}, LetterCase{"LowerWithColonAndSlash", "e:\\", true, "\\\\.\\e:"},
        LetterCase{"Missing", nullptr, false, ""},
        LetterCase{
            "NinetyNineCharacters",
            "Fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", true,
            "\\\\.\\F:"},
        LetterCase{
            "HundredCharactersDoNotFit",
            "Gxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
            false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DriveVolumeTest, LockTriesElevenTimesThenAsks) {
    ASSERT_TRUE(volume_.SetLetter('E'));
    rig_.fake().setWritersOpen(1);
    answersYes_ = 1;  // Retry once, then Cancel
    EXPECT_FALSE(volume_.Lock());
    EXPECT_FALSE(volume_.IsLocked());
    EXPECT_EQ(rig_.fake().count("remount-ro"), 12);  // 11 tries, and one after the Retry
    EXPECT_EQ(questions_, 2);
    EXPECT_EQ(slept_, 10 * 200);

    // A question answered with Retry after the volume became free locks it.
    rig_.fake().clearCalls();
    questions_ = 0;
    slept_ = 0;
    volume_.SetRetryQuestion([this] {
        ++questions_;
        rig_.fake().setWritersOpen(0);
        return true;
    });
    EXPECT_TRUE(volume_.Lock());
    EXPECT_TRUE(volume_.IsLocked());
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(rig_.fake().count("remount-ro"), 12);
}

TEST_F(DriveVolumeTest, AVolumeThatCannotBeOpenedFailsAtOnce) {
    rig_.setLetterValue("");
    ASSERT_TRUE(volume_.SetLetter('\0'));  // what an empty value gives
    EXPECT_FALSE(volume_.Lock());
    ASSERT_TRUE(volume_.SetLetter('Q'));  // no drive-table entry
    EXPECT_FALSE(volume_.Lock());
    EXPECT_FALSE(volume_.Flush());
    EXPECT_EQ(slept_, 0);
    EXPECT_EQ(questions_, 0);
    EXPECT_EQ(rig_.fake().count("remount"), 0);
}

TEST_F(DriveVolumeTest, LetterIsFixedWhileLocked) {
    ASSERT_TRUE(volume_.SetLetter('E'));
    ASSERT_TRUE(volume_.Lock());
    EXPECT_FALSE(volume_.SetLetter('F'));
    EXPECT_STREQ(volume_.VolumePath(), "\\\\.\\E:");
    EXPECT_FALSE(volume_.ReadLetterFromRegistry());
    ASSERT_TRUE(volume_.Unlock());
    EXPECT_TRUE(volume_.SetLetter('F'));
}

TEST_F(DriveVolumeTest, FlushOpensWhenUnlockedAndUsesTheHeldVolumeWhenLocked) {
    ASSERT_TRUE(volume_.SetLetter('E'));
    rig_.fake().clearCalls();
    EXPECT_TRUE(volume_.Flush());
    EXPECT_EQ(rig_.fake().count("find"), 1);  // opened for this flush
    EXPECT_EQ(rig_.fake().count("syncfs"), 1);

    ASSERT_TRUE(volume_.Lock());
    rig_.fake().clearCalls();
    EXPECT_TRUE(volume_.Flush());
    EXPECT_EQ(rig_.fake().count("find"), 0);  // the held volume
    EXPECT_EQ(rig_.fake().count("syncfs"), 1);
    EXPECT_TRUE(volume_.IsLocked());
}

TEST_F(DriveVolumeTest, UnlockWhenNotLockedAndAFailedUnlock) {
    EXPECT_TRUE(volume_.Unlock());
    ASSERT_TRUE(volume_.SetLetter('E'));
    ASSERT_TRUE(volume_.Lock());
    rig_.fake().setRemountError(EIO);
    EXPECT_FALSE(volume_.Unlock());
    EXPECT_TRUE(volume_.IsLocked());
    rig_.fake().setRemountError(0);
    EXPECT_TRUE(volume_.Unlock());
    EXPECT_FALSE(volume_.IsLocked());
    EXPECT_FALSE(rig_.fake().readOnly());
}

}  // namespace
