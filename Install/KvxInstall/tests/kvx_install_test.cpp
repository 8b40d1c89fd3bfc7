// KvxInstall run as the maintainer scripts run it, on scratch settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "common/kit_registry_names.h"
#include "platform/module/module.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_settings.h"

namespace {

namespace fs = std::filesystem;

// Runs the built KvxInstall with args under the scratch settings' environment and returns its exit
// status and captured output; a failure to start is only flagged, so the caller still gets a run
// to inspect.
platform::CapturedRun runInstall(const kit_test::ScratchSettings& settings, std::vector<std::string> args) {
    // besideSelf finds KvxInstall next to the test program, so both share programDirectory, which
    // the Register checks compare against.
    args.insert(args.begin(), kit_test::besideSelf("KvxInstall"));
    platform::ProcessOptions options;
    options.environment = {settings.environment()};
    platform::CapturedRun run;
    EXPECT_TRUE(platform::runAndCapture(args, run, options));
    return run;
}

// Reads one of the kit's values from the machine hive as this process sees it.
std::string kitValue(unsigned nameId) {
    std::string value;
    // A value that is not there reads as empty, which the tests compare.
    platform::ignoreStatus(platform::SettingsStore().readString(
        platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY), KitRegistryName(nameId), value));
    return value;
}

// Besides the two values, the hive directory and file must belong to the user who ran Register and
// be writable by neither group nor others.
TEST(KvxInstall, RegisterRecordsTheInstallationInAHiveOnlyItsOwnerWrites) {
    kit_test::ScratchSettings settings;
    const auto run = runInstall(settings, {"-Register", "1.0.0"});
    ASSERT_TRUE(run.status.success()) << run.err;
    // The expected InstallPath is the parent of the program directory, the directory above bin,
    // computed the same way Register computes it.
    EXPECT_EQ(kitValue(IDS_REG_INSTALL_PATH), fs::path(platform::programDirectory()).parent_path().string());
    EXPECT_EQ(kitValue(IDS_REG_VERSION), "1.0.0");
    const platform::SettingsStore store;
    for (const std::string& path :
         {store.hiveDirectory(platform::Hive::Machine), store.hiveFile(platform::Hive::Machine)}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, ::getuid()) << path;
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << path;
    }
}

TEST(KvxInstall, RegisterOnAnotherSystemNeedsTheProgramBelowItsRoot) {
    kit_test::ScratchSettings settings;
    const std::string other = settings.root() + "/other";
    fs::create_directories(other);
    std::vector<std::string> args = {kit_test::besideSelf("KvxInstall"), "-Register", "1.0.0"};
    platform::ProcessOptions options;
    // Only the system root is set, to an empty folder below the scratch root that does not contain
    // the program, so Register stops with exit code 4.
    options.environment = {{platform::kSystemRootVariable, other}};
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture(args, run, options));
    EXPECT_EQ(run.status.code, 4);
    EXPECT_EQ(run.err, "KvxInstall: " + fs::path(platform::programDirectory()).parent_path().string() +
                           " does not lie below the system root " + other + "\n");
    // Register returns before any write, so no settings tree appears under the other root.
    EXPECT_FALSE(fs::exists(other + "/etc"));
}

TEST(KvxInstall, UninstallRunsTheUninstallersActions) {
    kit_test::ScratchSettings settings;
    // A kit folder registered as InstallPath, with one .pyc file and one other file in its bin.
    const fs::path kit = fs::path(settings.root()) / "kit";
    kit_test::writeFile(kit / "bin" / "script.pyc", "x");
    kit_test::writeFile(kit / "bin" / "keep.txt", "x");
    ASSERT_TRUE(platform::SettingsStore().writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                      KitRegistryName(IDS_REG_INSTALL_PATH), kit.string()));
    const auto run = runInstall(settings, {"-Uninstall"});
    EXPECT_TRUE(run.status.success()) << run.err;
    // No Unpinvol in that bin: the uninstaller says so and goes on.
    EXPECT_EQ(run.err,
              "Quorvane Discwright Uninstaller: Failed to execute " + (kit / "bin" / "Unpinvol").string() + "\n");
    // Only the .pyc file is removed; other files in bin stay.
    EXPECT_FALSE(fs::exists(kit / "bin" / "script.pyc"));
    EXPECT_TRUE(fs::exists(kit / "bin" / "keep.txt"));
}

TEST(KvxInstall, UnregisterRemovesTheRecordAndTheHiveOnlyWhenNothingElseIsLeft) {
    const std::string kitKey = KitRegistryName(IDS_REG_KIT_KEY);
    const std::string driveKey = "Platform\\Drives\\E";
    // Each case starts from fresh scratch settings, runs -Register if asked, writes further
    // values, then runs -Unregister.
    struct Case {
        const char* name;
        bool registered;                                          // -Register ran first
        std::vector<std::pair<std::string, std::string>> others;  // further values: key, name
        // True only when another value sits in the kit's key or a key lies below it.
        bool kitKeyStays;
    } cases[] = {
        {"only the record", true, {}, false},
        {"the drive letter beside it", true, {{kitKey, KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER)}}, true},
        {"the drive table", true, {{driveKey, "MountPoint"}}, false},
        {"a key below the kit's", true, {{kitKey + "\\Setup", "SerialTerminal"}}, true},
        {"nothing recorded, another value", false, {{driveKey, "MountPoint"}}, false},
        {"no hive at all", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::ScratchSettings settings;
        platform::SettingsStore store;
        if (c.registered) {
            // Registering through the program leaves the hive exactly as -Register writes it.
            ASSERT_TRUE(runInstall(settings, {"-Register", "1.0.0"}).status.success());
        }
        for (const auto& [key, name] : c.others) {
            ASSERT_TRUE(store.writeString(platform::Hive::Machine, key, name, "x"));
        }

        const auto run = runInstall(settings, {"-Unregister"});
        ASSERT_TRUE(run.status.success()) << run.err;
        // A success prints nothing, even when there was no record or no hive at all.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(kitValue(IDS_REG_INSTALL_PATH), "");
        EXPECT_EQ(kitValue(IDS_REG_VERSION), "");
        EXPECT_EQ(store.keyExists(platform::Hive::Machine, kitKey), c.kitKeyStays);
        for (const auto& [key, name] : c.others) {
            std::string value;
            EXPECT_EQ(store.readString(platform::Hive::Machine, key, name, value), platform::StatusCode::Ok) << name;
            EXPECT_EQ(value, "x");
        }
        // With nothing else left the hive goes: its file, its lock files and its directory.
        EXPECT_EQ(fs::exists(store.hiveDirectory(platform::Hive::Machine)), !c.others.empty());
    }
}

TEST(KvxInstall, UnregisterTakesOnlyTheKitsLinesAndKeepsEveryOtherLineByteForByte) {
    // The kit's key with both record values, appended after each case's other lines.
    const std::string record =
        "[Software\\Varnel\\Discwright]\n\"InstallPath\"=sz:\"/opt/discwright\"\n\"Version\"=sz:\"1.0.0\"\n";
    struct Case {
        const char* name;
        std::string before;
        std::optional<std::string> after;  // nothing: the hive is gone, its directory too
    } cases[] = {
        {"a line the reader does not parse", "this is not a hive line\n\n" + record, "this is not a hive line\n\n"},
        {"a header that lost its bracket", "[Platform\\Drives\\E\n\"MountPoint\"=sz:\"/mnt/e\"\n\n" + record,
         "[Platform\\Drives\\E\n\"MountPoint\"=sz:\"/mnt/e\"\n\n"},
        // A hand edit inside the kit's key keeps the key with it.
        {"a hand edit in the kit's key, CR LF line ends",
         "# kept\r\n[Software\\Varnel\\Discwright]\r\n\"InstallPath\"=sz:\"/opt/discwright\"\r\nHostName=oops\r\n"
         "\"Version\"=sz:\"1.0.0\"\r\n",
         "# kept\r\n[Software\\Varnel\\Discwright]\r\nHostName=oops\r\n"},
        {"a comment in the kit's key beside another key",
         "[Other]\n\"a\"=dword:00000001\n[Software\\Varnel\\Discwright]\n# about the kit\n"
         "\"InstallPath\"=sz:\"/opt/discwright\"\n\"Version\"=sz:\"1.0.0\"\n",
         "[Other]\n\"a\"=dword:00000001\n# about the kit\n"},
        {"nothing but comments and blank lines", "# my notes\n\n; more\n" + record, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::ScratchSettings settings;
        const platform::SettingsStore store;
        const std::string hive = store.hiveFile(platform::Hive::Machine);
        // The hive file is written by hand, outside the store, so its exact bytes can be checked
        // afterwards.
        kit_test::writeFile(hive, c.before);
        ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
        // Confirms the reader finds the record despite the odd lines, so a record left afterwards
        // would point at -Unregister and not at a misread.
        ASSERT_EQ(kitValue(IDS_REG_VERSION), "1.0.0");

        const auto run = runInstall(settings, {"-Unregister"});
        ASSERT_TRUE(run.status.success()) << run.err;
        EXPECT_EQ(run.err, "");
        // The kit's header goes with its values when only comments stay in its key, as in the
        // fourth case; a non-comment line such as HostName=oops keeps it.
        if (c.after) {
            EXPECT_EQ(kit_test::readFile(hive), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(store.hiveDirectory(platform::Hive::Machine)));
        }
    }
}

TEST(KvxInstall, UnregisterLeavesAnUntrustedHiveAsItIsAndSaysWhy) {
    kit_test::ScratchSettings settings;
    ASSERT_TRUE(runInstall(settings, {"-Register", "1.0.0"}).status.success());
    const platform::SettingsStore store;
    const std::string dir = store.hiveDirectory(platform::Hive::Machine);
    // A world-writable hive directory makes -Unregister refuse with exit code 2 and name the
    // directory, leaving the file byte for byte as it was.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string before = kit_test::readFile(store.hiveFile(platform::Hive::Machine));
    const auto run = runInstall(settings, {"-Unregister"});
    EXPECT_EQ(run.status.code, 2);
    EXPECT_THAT(run.err, ::testing::HasSubstr("KvxInstall: cannot remove the installation record: "));
    EXPECT_THAT(run.err, ::testing::HasSubstr(dir));
    EXPECT_EQ(kit_test::readFile(store.hiveFile(platform::Hive::Machine)), before);
}

TEST(KvxInstall, BadArgumentsGiveTheUsage) {
    kit_test::ScratchSettings settings;
    // All runs share one scratch settings; an empty version fails the argv[2][0] check, and an
    // extra argument after -Uninstall or -Unregister fails the argc check.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"-Register"},
                                                 {"-Register", ""},
                                                 {"-Remove"},
                                                 {"-Uninstall", "x"},
                                                 {"-Unregister", "x"}}) {
        const auto run = runInstall(settings, args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.err, "usage: KvxInstall -Register <version> | -Uninstall | -Unregister\n");
    }
    // None of the rejected runs wrote the record.
    EXPECT_EQ(kitValue(IDS_REG_INSTALL_PATH), "");
}

}  // namespace
