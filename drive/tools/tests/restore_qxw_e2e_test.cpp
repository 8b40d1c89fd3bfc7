// The restore tool as a user meets it: the program on a real X server (without and with a window
// manager), its question and its report answered with keys as a hand would, on scratch settings,
// a scratch drive and recording stand-ins of the drive tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "common/kit_registry_names.h"
#include "platform/drives/drive_table.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/fake_tool.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/x_display.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "RestoreQXW";

TEST(RestoreEndToEnd, OkInTheQuestionRestoresBothFilesAndTheReportEndsTheProgram) {
    const std::string missing = kit_test::XDisplay::missingProgram();
    if (!missing.empty()) GTEST_SKIP() << "no " << missing << " here";
    kit_test::ScratchSettings settings;
    kit_test::ScratchDir scratch("restore-e2e");
    const fs::path bin = scratch.makeDir("kit/bin");
    const fs::path drive = scratch.makeDir("drive");
    const fs::path log = fs::path(scratch.path()) / "tools.log";
    kit_test::writeFile(bin / "boot.qzr", "new boot");
    kit_test::writeFile(bin / "main.qzr", "new main");
    for (const char* tool : {"Unpinvol", "Syncvol"})
        kit_test::writeFakeTool((bin / tool).string(), {log.string(), drive.string(), ""});
    platform::SettingsStore store;
    ASSERT_TRUE(platform::setDriveEntry(store, {'E', drive.string(), "", 0, platform::VolumeBackend::Image}));
    const std::string key = KitRegistryName(IDS_REG_KIT_KEY);
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, key, KitRegistryName(IDS_REG_INSTALL_PATH),
                                  bin.parent_path().string()));
    ASSERT_TRUE(
        store.writeString(platform::Hive::Machine, key, KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER), "E"));

    kit_test::XDisplay display;
    platform::ProcessOptions options;
    options.environment = display.environment();
    options.environment.push_back(settings.environment());
    auto started = platform::Process::start({kit_test::besideSelf("RestoreQXW")}, options);
    ASSERT_TRUE(started.ok());
    platform::Process tool = std::move(*started);

    // The question: Return presses its default button, OK.
    const std::string question = display.waitForWindow(kCaption, 60000);
    ASSERT_FALSE(question.empty()) << "the question did not show";
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", question}));
    ASSERT_TRUE(display.xdotool({"key", "Return"}));
    // The report comes in a box of its own once both files are on the drive.
    std::string report;
    EXPECT_TRUE(kit_test::waitUntil(
        [&] {
            report = display.waitForWindow(kCaption, 0);
            return !report.empty() && report != question;
        },
        60000))
        << "the report did not show";
    EXPECT_EQ(kit_test::readFile(drive / "boot.qzr"), "new boot");
    EXPECT_EQ(kit_test::readFile(drive / "main.qzr"), "new main");
    EXPECT_THAT(
        kit_test::lines(kit_test::readFile(log)),
        ::testing::ElementsAre("Unpinvol  | ", "Unpinvol done", "Syncvol  | boot.qzr main.qzr ", "Syncvol done"));
    if (!report.empty() && report != question) {
        EXPECT_TRUE(display.xdotool({"windowfocus", "--sync", report}));
        EXPECT_TRUE(display.xdotool({"key", "Return"}));
    }
    std::optional<platform::ExitStatus> status;
    kit_test::waitUntil([&] { return (status = tool.tryWait()).has_value(); }, 60000);
    if (!status) status = kit_test::signalUntilEnded(tool, SIGKILL);
    EXPECT_TRUE(status->success()) << status->code;
}

}  // namespace
