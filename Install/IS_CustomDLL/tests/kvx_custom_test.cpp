// The installer's actions: path creation, the folder chooser driven on the offscreen platform with
// scripted boxes, and the exports of the real library.
#include "Install/IS_CustomDLL/kvx_custom.h"
#include "Install/IS_CustomDLL/directory_chooser.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/drives/drive_table.h"
#include "platform/module/module.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/testing/ui_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace mb = platform::ui::mb;
using kvx_custom::DirectoryChooser;

// Each test gets scratch settings and a scratch tree holding folder A, an empty folder named drive
// and a file named file, with drive E mapped onto the drive folder and scripted message boxes that
// record what is shown and answer from a list.
class KvxCustomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every message box goes to boxes_, so tests read shown and queue answers in place of a
        // user clicking.
        platform::ui::setMessageBoxService(&boxes_);
        fs::create_directories(top_ / "A");
        fs::create_directories(top_ / "drive");
        kit_test::writeFile(top_ / "file", "x");
        platform::SettingsStore store;
        // Maps E: to top_/drive, so drive-form paths such as E:\Games\Root land in that folder;
        // the entry is written into the scratch settings.
        ASSERT_TRUE(
            platform::setDriveEntry(store, {'E', (top_ / "drive").string(), "", 0, platform::VolumeBackend::Image}));
    }
    void TearDown() override { platform::ui::setMessageBoxService(nullptr); }

    // Runs the chooser at `initial`, types `path` and presses OK (and Cancel when it stays open).
    std::optional<std::string> typeAndOk(const std::string& path, bool cancelAfter = false) {
        // The chooser opens at top_, so a relative typed path such as A resolves against it.
        DirectoryChooser chooser(nullptr, top_.string(), "Choose Destination Location");
        uitest::whenModal([&, cancelAfter](QWidget*) {
            chooser.setItemText(kvx_custom::kPathBox, QString::fromStdString(path));
            // Return in the path box acts as OK; with an acceptable folder the chooser closes
            // here.
            QTest::keyClick(chooser.control(kvx_custom::kPathBox), Qt::Key_Return);
            // Needed when OK leaves the chooser open, as after a No answer or a typed file; Escape
            // then ends it with nothing chosen.
            if (cancelAfter) {
                EXPECT_TRUE(chooser.isVisible());
                QTest::keyClick(chooser.control(kvx_custom::kPathBox), Qt::Key_Escape);
            }
        });
        return chooser.Choose();
    }

    // top_ is initialised from scratch_, so it must stay declared after it.
    kit_test::ScratchSettings settings_;
    kit_test::ScratchDir scratch_{"kvxcustom"};
    fs::path top_ = scratch_.path();
    platform::ui::ScriptedMessageBoxes boxes_;
};

// The cases run in order against one tree: the second repeats the first and gives 0 because the
// first already made the folder.
TEST_F(KvxCustomTest, CreatePathMakesMissingParentsAndAnswersOneOnlyForANewDirectory) {
    const std::string t = top_.string();
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {t + "/A/B/C", 1},         // A exists: B, then C
        {t + "/A/B/C", 0},         // now it exists
        {t + "/A", 0},             // exists
        {t + "\\A\\D", 1},         // backslashes separate too
        {t + "/file/sub", 0},      // below a file
        {"E:\\Games\\Root", 1},    // drive form, through the drive table
        {"Q:\\Unmapped\\Dir", 0},  // a drive the table lacks
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CreatePath(c.path.c_str()), c.result) << c.path;
    EXPECT_EQ(CreatePath(nullptr), 0);
    EXPECT_TRUE(fs::is_directory(top_ / "A" / "B" / "C"));
    EXPECT_TRUE(fs::is_directory(top_ / "A" / "D"));
    // E:\Games\Root was made below top_/drive through the drive table entry from SetUp.
    EXPECT_TRUE(fs::is_directory(top_ / "drive" / "Games" / "Root"));
}

TEST_F(KvxCustomTest, ChooserOpensAtTheInitialFolderCentredOverItsOwner) {
    fs::create_directories(top_ / "A" / "Sub");
    QWidget owner;
    owner.setGeometry(300, 200, 500, 400);
    owner.show();
    DirectoryChooser chooser(&owner, (top_ / "A").string(), "Choose Destination Location");
    uitest::whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &chooser);
        EXPECT_EQ(chooser.windowTitle().toStdString(), "Choose Destination Location");
        EXPECT_EQ(chooser.itemText(kvx_custom::kPathBox).toStdString(), (top_ / "A").string());
        EXPECT_FALSE(chooser.control(kvx_custom::kFileNameBox)->isVisible());
        EXPECT_FALSE(chooser.control(kvx_custom::kCurrentDirBox)->isVisible());
        // Centred over the owner's client area on the screen (to the rounding of the halves).
        const QPoint ownerCentre = owner.mapToGlobal(owner.rect().center());
        const QPoint centre = chooser.frameGeometry().center();
        // A tolerance of 2 pixels per axis covers the rounding when odd widths and heights are
        // halved.
        EXPECT_LE(std::abs(centre.x() - ownerCentre.x()), 2);
        EXPECT_LE(std::abs(centre.y() - ownerCentre.y()), 2);
        uitest::screenshot(&chooser, QStringLiteral("folder_chooser"));

        // The list: the ancestors down to the folder, then its folders; opening one moves the path.
        const auto folders = chooser.listedFolders();
        // At least the root, the initial folder A and its only subfolder Sub, which comes last.
        ASSERT_GE(folders.size(), 3u);
        EXPECT_EQ(folders.front(), "/");
        EXPECT_EQ(folders.back(), (top_ / "A" / "Sub").string());
        chooser.openRow(static_cast<int>(folders.size()) - 1);
        EXPECT_EQ(chooser.itemText(kvx_custom::kPathBox).toStdString(), (top_ / "A" / "Sub").string());
        EXPECT_EQ(chooser.currentFolder(), (top_ / "A" / "Sub").string());
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(chooser.Choose(), std::nullopt);
}

TEST_F(KvxCustomTest, ExistingFoldersAreChosenAsTyped) {
    const std::string t = top_.string();
    EXPECT_EQ(typeAndOk(t + "/A/"), t + "/A");
    EXPECT_EQ(typeAndOk("/"), "/");
    // A drive-form root comes back as typed, not as the folder it maps to.
    EXPECT_EQ(typeAndOk("E:\\"), "E:\\");
    // A relative name is made absolute against the chooser's current folder, top_.
    EXPECT_EQ(typeAndOk("A"), t + "/A");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(KvxCustomTest, ANewFolderIsCreatedAfterYesOnly) {
    const std::string wanted = top_.string() + "/New";
    const std::string question = "You have entered the following folder specification:\n\n" + wanted +
                                 "\n\n\nThis folder does not exist. Should Setup create it for you?";
    // The create question is answered No, so OK leaves the chooser open and cancelAfter closes it.
    boxes_.answers = {platform::ui::IdNo};
    EXPECT_EQ(typeAndOk(wanted + "/", true), std::nullopt);
    EXPECT_FALSE(fs::exists(wanted));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, question);
    EXPECT_EQ(boxes_.shown[0].caption, "Confirm New Folder");
    EXPECT_EQ(boxes_.shown[0].type, mb::YesNo | mb::IconQuestion);
    // The question box has an owner, unlike the failure box in the next test.
    EXPECT_NE(boxes_.shown[0].owner, nullptr);

    boxes_.answers = {platform::ui::IdYes};
    // New was not made after No, so Yes here creates both New and Deeper, and the trailing slash
    // is dropped from the result.
    EXPECT_EQ(typeAndOk(wanted + "/Deeper/"), wanted + "/Deeper");
    EXPECT_TRUE(fs::is_directory(wanted + "/Deeper"));
}

TEST_F(KvxCustomTest, AFileIsNoFolderAndAFailedCreationEndsTheChooser) {
    // A file: reported, and the chooser stays.
    EXPECT_EQ(typeAndOk((top_ / "file").string(), true), std::nullopt);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(boxes_.shown[0].caption, "Error");

    // A folder that cannot be made: the system's text, and no folder is chosen.
    boxes_.shown.clear();
    // Yes answers the create question in shown[0]; creation below a file then fails, shows
    // shown[1] without an owner and closes the chooser with nothing chosen.
    boxes_.answers = {platform::ui::IdYes};
    EXPECT_EQ(typeAndOk((top_ / "file" / "sub").string()), std::nullopt);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(boxes_.shown[1].caption, "Error");
    EXPECT_EQ(boxes_.shown[1].type, mb::Ok | mb::IconInformation);
    EXPECT_EQ(boxes_.shown[1].owner, nullptr);
}

TEST_F(KvxCustomTest, TheLibraryExportsTheActionsAndCutsTheResultToTheBuffer) {
    // Loads the built library by name so the exported symbols themselves are called, not the
    // linked functions.
    auto library = platform::Module::load("KvxCustom.dll");
    ASSERT_TRUE(library.ok()) << library.status().describe();
    auto createPath = library->function<int (*)(const char*)>("CreatePath");
    auto select =
        library->function<int (*)(platform::ui::WindowHandle, char*, int, const char*, const char*)>("DirectorySelect");
    ASSERT_NE(createPath, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(createPath((top_ / "lib" / "made").string().c_str()), 1);

    // Filled with # so any write past the terminator shows as a changed byte.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    uitest::whenModal([](QWidget* modal) {
        auto* path = modal->findChild<QLineEdit*>();
        ASSERT_NE(path, nullptr);
        // Return accepts the path box as the chooser opened it, showing the folder made just
        // above.
        QTest::keyClick(modal, Qt::Key_Return);
    });
    // bufferSize 5 allows 4 characters plus the terminator at buffer[4], so buffer[5] must still
    // hold #.
    EXPECT_EQ(select(nullptr, buffer, 5, (top_ / "lib" / "made").string().c_str(), "Pick"), 1);
    EXPECT_EQ(std::string(buffer), (top_ / "lib" / "made").string().substr(0, 4));
    EXPECT_EQ(buffer[5], '#');

    uitest::whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(select(nullptr, buffer, sizeof buffer, top_.string().c_str(), "Pick"), 0);
    // A zero size gives 0 before any chooser runs, so no modal callback is needed.
    EXPECT_EQ(select(nullptr, buffer, 0, top_.string().c_str(), "Pick"), 0);
}

}  // namespace
