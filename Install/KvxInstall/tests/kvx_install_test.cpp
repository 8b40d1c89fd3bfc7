// KvxInstall run as the maintainer scripts run it, on scratch settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "common/kit_registry_names.h"
#include "platform/module/module.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_settings.h"

namespace {

namespace fs = std::filesystem;

platform::CapturedRun runInstall(const kit_test::ScratchSettings& settings, std::vector<std::string> args) {
    args.insert(args.begin(), kit_test::besideSelf("KvxInstall"));
    platform::ProcessOptions options;
    options.environment = {settings.environment()};
    platform::CapturedRun run;
    EXPECT_TRUE(platform::runAndCapture(args, run, options));
    return run;
}

std::string kitValue(unsigned nameId) {
    std::string value;
    platform::SettingsStore().readString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                         KitRegistryName(nameId), value);
    return value;
}

TEST(KvxInstall, RegisterRecordsTheInstallationInAHiveOnlyItsOwnerWrites) {
    kit_test::ScratchSettings settings;
    const auto run = runInstall(settings, {"-Register", "1.0.0"});
    ASSERT_TRUE(run.status.success()) << run.err;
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

TEST(KvxInstall, UninstallRunsTheUninstallersActions) {
    kit_test::ScratchSettings settings;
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
    EXPECT_FALSE(fs::exists(kit / "bin" / "script.pyc"));
    EXPECT_TRUE(fs::exists(kit / "bin" / "keep.txt"));
}

TEST(KvxInstall, BadArgumentsGiveTheUsage) {
    kit_test::ScratchSettings settings;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-Register"}, {"-Register", ""}, {"-Remove"}, {"-Uninstall", "x"}}) {
        const auto run = runInstall(settings, args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.err, "usage: KvxInstall -Register <version> | -Uninstall\n");
    }
    EXPECT_EQ(kitValue(IDS_REG_INSTALL_PATH), "");
}

}  // namespace
