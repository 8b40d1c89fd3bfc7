// The version tool in this process on the offscreen platform: what it lists, read from the real
// version dialog library's dialog, and its failures with scripted boxes.
#include "Zephlor/version_tool.h"

#include <QApplication>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Zephlor/version_dialog.h"
#include "common/kit_registry_names.h"
#include "platform/module/module.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/report_list.h"
#include "platform/ui/testing/ui_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace mb = platform::ui::mb;
using ::testing::ElementsAre;
using Row = std::pair<std::string, std::string>;

// Each test gets scratch settings, a kit directory with empty bin and lib, the install path
// pointing at it, and a scripted message-box service that records boxes instead of showing them.
class VersionToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::setMessageBoxService(&boxes_);
        fs::create_directories(kit_ / "bin");
        fs::create_directories(kit_ / "lib");
        setInstallPath(kit_.string());
    }
    void TearDown() override { platform::ui::setMessageBoxService(nullptr); }

    void setInstallPath(const std::string& path) {
        ASSERT_TRUE(platform::SettingsStore().writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                          KitRegistryName(IDS_REG_INSTALL_PATH), path));
    }
    // The owner-execute bit marks the file as a program; notes.txt, written without it, is left
    // out of the listing.
    void program(const std::string& name) {
        kit_test::writeFile(kit_ / "bin" / name, "#!/bin/sh\n");
        fs::permissions(kit_ / "bin" / name, fs::perms::owner_all);
    }
    // Libraries the build placed in the kit library directory, distinct from kit_/lib.
    std::string library(const std::string& name) const {
        return (fs::path(platform::kitLibraryDirectory()) / name).string();
    }

    // Runs the tool; the rows of its dialog when it shows one.
    int run(std::vector<Row>* rows = nullptr, const std::string& dialogLibrary = "") {
        // Registered before the tool runs: when its modal dialog appears, the callback reads both
        // columns of the list named versionList, takes a screenshot and presses Return to close
        // the dialog.
        uitest::whenModal([rows](QWidget* modal) {
            auto* list = modal->findChild<platform::ui::ReportList*>(QStringLiteral("versionList"));
            ASSERT_NE(list, nullptr);
            if (rows)
                for (int r = 0; r < list->rowCount(); ++r)
                    rows->emplace_back(list->cellText(r, 0).toStdString(), list->cellText(r, 1).toStdString());
            uitest::screenshot(modal, QStringLiteral("zephlor_versions"));
            QTest::keyClick(modal, Qt::Key_Return);
        });
        // A module object for the tool to hold the dialog library in; the test does not inspect
        // it.
        platform::Module kept;
        return zephlor::RunVersionTool(dialogLibrary.empty() ? library("libZephlor.so") : dialogLibrary, kept);
    }

    kit_test::ScratchSettings settings_;
    kit_test::ScratchDir scratch_{"zephlor"};
    fs::path kit_ = fs::path(scratch_.path()) / "kit";
    platform::ui::ScriptedMessageBoxes boxes_;
};

TEST_F(VersionToolTest, ListsProgramsThenLibrariesEachSortedWithoutRegardToCase) {
    program("zeta");
    program("Alpha");
    program("beta");
    kit_test::writeFile(kit_ / "bin" / "notes.txt", "not executable");
    // A directory with every permission bit set, execute included, is still not listed.
    fs::create_directories(kit_ / "bin" / "Tool.exe");  // a folder named like a program
    fs::permissions(kit_ / "bin" / "Tool.exe", fs::perms::all);
    // The settings tool's command names are links to it; links to a folder or to nothing are no files.
    program("Hivekit");
    // GetHostName links to an executable file and is listed; ToolLink, which links to a directory,
    // and Dangling, which links to nothing, are not.
    fs::create_symlink("Hivekit", kit_ / "bin" / "GetHostName");
    fs::create_symlink("Tool.exe", kit_ / "bin" / "ToolLink");
    fs::create_symlink("absent", kit_ / "bin" / "Dangling");
    // In lib only lib*.so names that are regular files, or links to one, are expected: libold.so.1
    // ends otherwise, readme.so lacks the lib prefix, libdir.so is a directory and libdirlink.so
    // links to it.
    fs::copy_file(library("libKvxCustom.so"), kit_ / "lib" / "libKvxCustom.so");
    fs::create_symlink("libKvxCustom.so", kit_ / "lib" / "libKvxLink.so");
    kit_test::writeFile(kit_ / "lib" / "libabc.so", "");
    kit_test::writeFile(kit_ / "lib" / "libold.so.1", "");
    kit_test::writeFile(kit_ / "lib" / "readme.so", "");
    fs::create_directories(kit_ / "lib" / "libdir.so");
    fs::create_symlink("libdir.so", kit_ / "lib" / "libdirlink.so");

    std::vector<Row> rows;
    EXPECT_EQ(run(&rows), 0);
    EXPECT_TRUE(boxes_.shown.empty());
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const Row& row : rows) names.push_back(row.first);
    // Programs come first, sorted without regard to case, then the libraries, named relative to
    // bin and sorted the same way: libabc, then libKvxCustom, then libKvxLink.
    EXPECT_THAT(names, ElementsAre("Alpha", "beta", "GetHostName", "Hivekit", "zeta", "../lib/libabc.so",
                                   "../lib/libKvxCustom.so", "../lib/libKvxLink.so"));
    ASSERT_EQ(rows.size(), 8u);
    // The libraries are found through the one directory the dialog gets, a link through its target.
    EXPECT_EQ(rows[6].second, "1.0.0.0");
    EXPECT_EQ(rows[7].second, "1.0.0.0");
    // libabc.so is an empty file, so it has no version to read.
    EXPECT_EQ(rows[5].second, "(no version)");
}

TEST_F(VersionToolTest, LibrariesAloneAreListed) {
    kit_test::writeFile(kit_ / "lib" / "libVXQ.so", "");
    std::vector<Row> rows;
    EXPECT_EQ(run(&rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "../lib/libVXQ.so");
}

// Each case rebuilds the fixture, applies its change, and expects exactly one box with caption
// Error and no owner, plus its own text, type and exit code.
TEST_F(VersionToolTest, FailuresShowTheirBoxAndEndWithTheirCode) {
    const unsigned plain = mb::Ok;
    const unsigned warning = mb::Ok | mb::IconExclamation;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string dialogLibrary;
        const char* text;
        unsigned type;
        int code;
    } cases[] = {
        {"no install path",
         [] {
             ASSERT_TRUE(platform::SettingsStore().deleteValue(
                 platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY), KitRegistryName(IDS_REG_INSTALL_PATH)));
         },
         "", "Cannot find ZVT install path.", plain, 1},
        {"nothing to list", [] {}, "", "No files found in \"*/bin\".", plain, 0},
        {"no bin", [&] { fs::remove_all(kit_ / "bin"); }, "", "No files found in \"*/bin\".", plain, 0},
        {"no dialog library", [&] { program("Flayd"); }, (kit_ / "lib" / "libZephlor.so").string(),
         "Failed to load module: Zephlor.dll", warning, 1},
        {"library without the export", [&] { program("Flayd"); }, library("libKvxCustom.so"),
         "Invalid module: Zephlor.dll", warning, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing kit_ and calling SetUp again gives each case empty bin and lib directories, a
        // fresh install path and the box service set again.
        fs::remove_all(kit_);
        SetUp();
        c.arrange();
        // Boxes from earlier cases are dropped so that only this case's box is counted.
        boxes_.shown.clear();
        // The last two cases pass a dialog library path: one that does not exist, and one that
        // loads but lacks the dialog's export.
        EXPECT_EQ(run(nullptr, c.dialogLibrary), c.code);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        std::string text = c.text;
        if (const auto star = text.find('*'); star != std::string::npos) text.replace(star, 1, kit_.string());
        EXPECT_EQ(boxes_.shown[0].text, text);
        EXPECT_EQ(boxes_.shown[0].caption, "Error");
        EXPECT_EQ(boxes_.shown[0].type, c.type);
        EXPECT_EQ(boxes_.shown[0].owner, nullptr);
    }
}

// Add copies the string, so changing the source afterwards leaves "first" intact. RemoveAt(7) is
// out of range and does nothing, and GetAt past the end is expected to give null.
TEST(StrArray, KeepsOwnedCopiesInOrder) {
    TStrArray names;
    std::string name = "first";
    names.Add(name.c_str());
    name = "changed";
    names.Add("second");
    names.Add("third");
    names.RemoveAt(1);
    names.RemoveAt(7);
    ASSERT_EQ(names.GetCount(), 2);
    char** all = names.GetNames();
    EXPECT_STREQ(all[0], "first");
    EXPECT_STREQ(all[1], "third");
    EXPECT_EQ(names.GetAt(5), nullptr);
    names.RemoveAll();
    EXPECT_EQ(names.GetCount(), 0);
}

}  // namespace
