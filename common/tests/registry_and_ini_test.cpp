/*
 * Tests three helpers. ReadRegistryString and WriteRegistryString run against scratch settings,
 * and reads are checked for type, length and an unchanged buffer on failure. ReadIniString and
 * ReadIniInt are checked on files rewritten for each case, to see how an alternative key stands in
 * for the main one. LoadKitRegistryName and KitRegistryName are checked over the table of ids,
 * with absent ids and a short buffer.
 */
#include "common/ini_helpers.h"
#include "common/kit_registry_names.h"
#include "common/registry_helpers.h"

#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Each test gets fresh settings, so the key starts out absent.
    kit_test::ScratchSettings settings_;
};

constexpr const char* kKey = "Software\\Varnel\\Discwright\\";

TEST_F(RegistryTest, WriteCreatesTheKeyAndStoresAnExpandableString) {
    platform::SettingsStore store;
    // The key is absent at first; WriteRegistryString must create it.
    ASSERT_FALSE(store.keyExists(platform::Hive::User, kKey));
    EXPECT_TRUE(WriteRegistryString(platform::Hive::User, kKey, "HostName", "devkit-7"));
    platform::SettingsValue value;
    // The value was written as "HostName" and is read back as "hostname", so value names match
    // without regard to case.
    ASSERT_EQ(store.readValue(platform::Hive::User, kKey, "hostname", value), platform::StatusCode::Ok);
    EXPECT_EQ(value.type, platform::ValueType::ExpandString);
    EXPECT_EQ(value.data, "devkit-7");

    char buffer[kRegistryBufferSize] = "";
    EXPECT_TRUE(ReadRegistryString(platform::Hive::User, kKey, "HOSTNAME", buffer));
    EXPECT_STREQ(buffer, "devkit-7");
    // The other hive is separate.
    EXPECT_FALSE(ReadRegistryString(platform::Hive::Machine, kKey, "HostName", buffer));
}

TEST_F(RegistryTest, ReadRefusesWhatDoesNotFitAndLeavesTheBuffer) {
    platform::SettingsStore store;
    // 259 characters and the terminator exactly fill the 260-byte buffer; 260 characters do not
    // fit.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, kKey, "Fits", std::string(259, 'f')));
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, kKey, "TooLong", std::string(260, 't')));
    ASSERT_TRUE(store.writeNumber(platform::Hive::Machine, kKey, "Number", 5));
    // A plain String value is read as well as an ExpandString one.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, kKey, "Plain", "c", platform::ValueType::String));

    struct Case {
        const char* key;
        const char* value;
        bool ok;
        std::string expected;
    };
    const Case cases[] = {
        {kKey, "Fits", true, std::string(259, 'f')}, {kKey, "Plain", true, "c"},
        {kKey, "TooLong", false, "untouched"},       {kKey, "Number", false, "untouched"},
        {kKey, "Missing", false, "untouched"},       {"Software\\Nothing", "Fits", false, "untouched"},
    };
    for (const Case& c : cases) {
        auto buffer = std::make_unique<char[]>(kRegistryBufferSize);
        // The sentinel text shows that a failed read leaves the buffer as it was.
        std::memcpy(buffer.get(), "untouched", sizeof "untouched");
        EXPECT_EQ(ReadRegistryString(platform::Hive::Machine, c.key, c.value, buffer.get()), c.ok) << c.value;
        EXPECT_EQ(std::string(buffer.get()), c.expected) << c.value;
    }
}

class IniTest : public ::testing::Test {
protected:
    // trunc replaces the whole file for each case.
    void Write(const std::string& text) { std::ofstream(file_, std::ios::trunc) << text; }
    kit_test::ScratchDir scratch_{"common-ini"};
    std::string file_ = scratch_.write("profile.ini", "");
};

TEST_F(IniTest, StringWithAlternativeKey) {
    struct Case {
        const char* contents;
        const char* altKey;
        const char* expected;
        int length;
    };
    const Case cases[] = {
        {"[S]\nKey=first\nAlt=second\n", "Alt", "first", 5},     // first key wins
        {"[S]\nKey=DEF\nAlt=second\n", "Alt", "second", 6},      // equal to the default: alternative
        {"[S]\nAlt=second\n", "Alt", "second", 6},               // missing: alternative
        {"[S]\nKey=Def\nAlt=dEF\n", "Alt", "Def", 3},            // alternative equal but for case
        {"[S]\n", "Alt", "def", 3},                              // both missing: the default
        {"[S]\nAlt=second\n", nullptr, "def", 3},                // no alternative key
        {"[S]\nAlt=a-much-longer-text\n", "Alt", "a-much-", 7},  // cut to the buffer
    };
    for (const Case& c : cases) {
        Write(c.contents);
        auto buffer = std::make_unique<char[]>(8);
        const int length = ReadIniString("S", "Key", "def", buffer.get(), 8, file_.c_str(), c.altKey);
        EXPECT_STREQ(buffer.get(), c.expected) << c.contents;
        EXPECT_EQ(length, c.length) << c.contents;
    }
    char none[1] = {'x'};
    // A size of 0 returns 0 and writes nothing into the buffer.
    EXPECT_EQ(ReadIniString("S", "Key", "def", none, 0, file_.c_str(), "Alt"), 0);
    EXPECT_EQ(none[0], 'x');
}

TEST_F(IniTest, NumberWithAlternativeKey) {
    struct Case {
        const char* contents;
        const char* altKey;
        int expected;
    };
    const Case cases[] = {
        {"[S]\nKey=5\nAlt=0x10\n", "Alt", 16},  // alternative wins whenever present
        {"[S]\nKey=5\n", "Alt", 5},
        {"[S]\nAlt=7\n", "Alt", 7},
        {"[S]\n", "Alt", -3},
        {"[S]\nKey=5\nAlt=7\n", nullptr, 5},
    };
    for (const Case& c : cases) {
        Write(c.contents);
        EXPECT_EQ(ReadIniInt("S", "Key", -3, file_.c_str(), c.altKey), c.expected) << c.contents;
    }
}

TEST(KitRegistryNamesTest, TableByIdentifier) {
    struct Case {
        unsigned id;
        const char* text;
    };
    // Ids 26378–26383 and 26394–26399 have no entry; 26403 repeats the text of 26368.
    const Case cases[] = {
        {26368, "PCMountedDVDDriveLetter"},
        {26369, "DVDRootPathWithoutDriveLetter"},
        {26370, "HostName"},
        {26371, "InstallPath"},
        {26372, "Software\\Varnel\\Discwright\\"},
        {26373, "Version"},
        {26374, "KvxMakebxePath"},
        {26375, "KvxApploaderPath"},
        {26376, "KvxTapPath"},
        {26377, "KzmMakebxePath"},
        {26384, "KzmApploaderPath"},
        {26385, "PwTapPath"},
        {26386, "KvxMakebxeDate"},
        {26387, "KvxApploaderDate"},
        {26388, "KvxTapDate"},
        {26389, "KzmMakebxeDate"},
        {26390, "KzmApploaderDate"},
        {26391, "PwTapDate"},
        {26392, "Software\\Varnel\\Pellwin Development Kit Integration\\"},
        {26393, "KvxYkw2CommPath"},
        {26400, "KvxYkw2CommDate"},
        {26401, "PwYkw2CommPath"},
        {26402, "PwYkw2CommDate"},
        {26403, "PCMountedDVDDriveLetter"},
    };
    for (const Case& c : cases) {
        char buffer[kRegistryNameBufferSize];
        EXPECT_EQ(LoadKitRegistryName(c.id, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text) << c.id;
        ASSERT_NE(KitRegistryName(c.id), nullptr);
        EXPECT_STREQ(KitRegistryName(c.id), c.text);
    }
    // Absent ids return 0 and an empty buffer, and null from KitRegistryName.
    for (unsigned missing : {0u, 26367u, 26378u, 26383u, 26394u, 26404u}) {
        char buffer[8] = "x";
        EXPECT_EQ(LoadKitRegistryName(missing, buffer, sizeof buffer), 0) << missing;
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(KitRegistryName(missing), nullptr);
    }
    char small[5];
    // A 5-byte buffer keeps 4 characters and the terminator, and the return value counts only what
    // was copied.
    EXPECT_EQ(LoadKitRegistryName(IDS_REG_HOST_NAME, small, sizeof small), 4);
    EXPECT_STREQ(small, "Host");
}

}  // namespace
