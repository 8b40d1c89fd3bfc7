/*
 * Tests the rooted file and folder chooser against a scratch directory tree that SetUp registers
 * as drive E: in the drive table. Each test registers a whenModal callback first and then opens
 * the chooser through choosers(), so the callback can drive the dialog while it runs modally. The
 * value returned is checked after the dialog closes. The tests cover which entries are listed and
 * in what order, how far Up and links can reach, where an initial directory opens, filter matching
 * and whether every text shows whole.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/rooted_file_dialog.h"
#include "platform/ui/testing/template_checks.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace platform::ui;
using namespace platform::ui::rooted_chooser;
namespace fs = std::filesystem;

namespace {

// A DVD tree on drive E: of the drive table, with a file three folders down, links that stay inside
// the tree (to a file, to a folder), links that lead out of it (to a file, to a folder) and a name
// that the kit's paths cannot hold.
class RootedChooser : public ::testing::Test {
protected:
    // Builds the tree from the fixture's comment, then stores an Image-backed drive entry so that
    // E: maps onto the scratch directory, which lets paths in drive form resolve.
    void SetUp() override {
        drive = base / "drive-e";
        fs::create_directories(drive / "Games" / "Root" / "a" / "b" / "c");
        fs::create_directories(drive / "Games" / "Root" / "empty");
        fs::create_directories(base / "outside");
        std::ofstream(drive / "Games" / "Root" / "a" / "b" / "c" / "game.dol") << "x";
        std::ofstream(drive / "Games" / "Root" / "top.bin") << "x";
        std::ofstream(drive / "Games" / "Root" / "notes.txt") << "x";
        // The backslash is an ordinary character on this file system, so this is one entry whose
        // name cannot be written as a drive-form path; the listing tests expect it hidden.
        std::ofstream(drive / "Games" / "Root" / "odd\\name.bin") << "x";
        std::ofstream(base / "outside" / "secret.bin") << "x";
        // An absolute link to a file outside the tree; the chooser must neither list it nor let it
        // be selected.
        fs::create_symlink(base / "outside" / "secret.bin", drive / "Games" / "Root" / "linked.bin");
        fs::create_directory_symlink(base / "outside", drive / "Games" / "Root" / "outdir");
        // Relative links resolve against the link's own folder, so inner.bin leads to top.bin and
        // back leads to a, both inside the root.
        fs::create_symlink("top.bin", drive / "Games" / "Root" / "inner.bin");
        fs::create_directory_symlink("a", drive / "Games" / "Root" / "back");
        // Points the settings store at the scratch directory, so the drive entry below is written
        // there.
        platform::setSettingsRoots({(base / "machine").string(), (base / "user").string()});
        platform::SettingsStore store;
        platform::DriveEntry e;
        e.letter = 'E';
        e.mountPoint = drive.string();
        e.backend = platform::VolumeBackend::Image;  // the directory stands for the drive
        ASSERT_TRUE(platform::setDriveEntry(store, e));
        // Recorded so TearDown can check that no chooser action moved the process working
        // directory.
        cwd = fs::current_path();
    }
    void TearDown() override {
        EXPECT_EQ(fs::current_path(), cwd);  // never changed
        // Clears the roots set in SetUp, so later tests do not write into this test's scratch
        // settings.
        platform::setSettingsRoots({});
    }
    // Returns nullopt when the dialog is cancelled. The callback's ASSERT_NE returns only from the
    // lambda, so act is never called on a null chooser.
    std::optional<std::string> chooseFile(const std::function<void(RootedFileDialog&)>& act,
                                          const std::string& root = "E:\\Games\\Root") {
        uitest::whenModal([act](QWidget* modal) {
            auto* chooser = dynamic_cast<RootedFileDialog*>(modal);
            ASSERT_NE(chooser, nullptr);
            act(*chooser);
        });
        FileChooserRequest request;
        request.title = "Select Game App";
        request.root = root;
        request.rootLabel = "DVD Root:";
        // A single "*.*" filter, so every file that stays inside the tree is listed.
        request.filters = {{"All Files (*.*)", "*.*"}};
        return choosers().chooseFile(nullptr, request);
    }
    static void clickOk(RootedFileDialog& chooser) {
        QTest::mouseClick(chooser.controlAs<QAbstractButton>(IdOk), Qt::LeftButton);
    }
    // scratch must be declared before base, because members are initialised in declaration order
    // and base reads scratch.path().
    kit_test::ScratchDir scratch{"kit-rooted"};
    fs::path base = scratch.path();
    fs::path drive, cwd;
};

}  // namespace

// The dialog must not wrap a QFileDialog or offer any button mentioning folders. Its name field
// must ignore typing, so no path can be entered by hand.
TEST_F(RootedChooser, IsTheLayersOwnDialogWithNothingThatCreatesOrTypes) {
    const auto chosen = chooseFile([](RootedFileDialog& chooser) {
        EXPECT_EQ(chooser.findChildren<QFileDialog*>().size(), 0);
        for (QAbstractButton* button : chooser.findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().contains(QStringLiteral("Folder"), Qt::CaseInsensitive))
                << button->text().toStdString();
        EXPECT_EQ(chooser.itemText(RootLabel), QStringLiteral("DVD Root:"));
        EXPECT_EQ(chooser.itemText(RootField), QStringLiteral("E:\\Games\\Root"));
        auto* name = chooser.controlAs<QLineEdit>(NameField);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isReadOnly());
        name->setFocus();
        // An escaping path typed into the read-only field leaves it empty.
        QTest::keyClicks(name, QStringLiteral("..\\..\\outside\\secret.bin"));
        EXPECT_EQ(name->text(), QString());
        // OK with nothing picked chooses nothing; Backspace in the list does not go up or back.
        clickOk(chooser);
        // OK with nothing selected keeps the dialog open instead of returning.
        EXPECT_TRUE(chooser.isVisible());
        ASSERT_TRUE(chooser.enterFolder("a"));
        QTest::keyClick(chooser.control(List), Qt::Key_Backspace);
        EXPECT_EQ(chooser.currentFolder(), "E:\\Games\\Root\\a");
        // Cancelling makes chooseFile return nullopt, which the check after the dialog relies on.
        chooser.endDialog(IdCancel);
    });
    EXPECT_FALSE(chosen.has_value());
}

// Up is disabled at the root and works one level at a time below it. The accepted file comes back
// in drive form, not as the mount-point path.
TEST_F(RootedChooser, UpWorksOnlyBelowTheRootAndTheChosenPathIsInDriveForm) {
    const auto chosen = chooseFile([](RootedFileDialog& chooser) {
        EXPECT_TRUE(chooser.atRoot());
        EXPECT_FALSE(chooser.control(UpButton)->isEnabled());
        // Folders first, then files, each by name; the name with a backslash and the links that
        // lead out of the root are not there.
        EXPECT_EQ(chooser.listedNames(),
                  (std::vector<std::string>{"a", "back", "empty", "inner.bin", "notes.txt", "top.bin"}));
        ASSERT_TRUE(chooser.enterFolder("a"));
        EXPECT_TRUE(chooser.control(UpButton)->isEnabled());
        QTest::mouseClick(chooser.controlAs<QAbstractButton>(UpButton), Qt::LeftButton);
        EXPECT_TRUE(chooser.atRoot());
        // enterFolder refuses a file and leaves the current folder unchanged, so the loop below
        // starts from the root.
        EXPECT_FALSE(chooser.enterFolder("top.bin"));  // a file is no folder
        for (const char* folder : {"a", "b", "c"}) ASSERT_TRUE(chooser.enterFolder(folder));
        EXPECT_EQ(chooser.itemText(FolderText), QStringLiteral("E:\\Games\\Root\\a\\b\\c"));
        // Selecting a file copies its name into the name field.
        ASSERT_TRUE(chooser.selectEntry("game.dol"));
        EXPECT_EQ(chooser.itemText(NameField), QStringLiteral("game.dol"));
        clickOk(chooser);
    });
    ASSERT_TRUE(chosen.has_value());
    // The mount directory is translated back to E:, with backslash separators.
    EXPECT_EQ(*chosen, "E:\\Games\\Root\\a\\b\\c\\game.dol");
}

// In file mode, OK on a selected folder enters it instead of returning it. Double-clicking a file
// link returns the link's path, not the path it resolves to.
TEST_F(RootedChooser, ALinkIsChosenAsItsOwnPathAndAFolderOpensOnOk) {
    const auto chosen = chooseFile([](RootedFileDialog& chooser) {
        ASSERT_TRUE(chooser.selectEntry("empty"));
        clickOk(chooser);  // a folder opens
        EXPECT_EQ(chooser.currentFolder(), "E:\\Games\\Root\\empty");
        // Back at the root, so inner.bin is listed.
        chooser.goUp();
        ASSERT_TRUE(chooser.selectEntry("inner.bin"));
        auto* list = chooser.controlAs<QListWidget>(List);
        QApplication::processEvents();  // the list lays its items out
        // As the window system delivers a double click: press, release, press, double click, release.
        const QPoint at = list->visualItemRect(list->currentItem()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    });
    ASSERT_TRUE(chosen.has_value());
    // The link inner.bin resolves to top.bin, yet the chosen path keeps the link's own name.
    EXPECT_EQ(*chosen, "E:\\Games\\Root\\inner.bin");
}

// selectEntry and enterFolder refuse links that lead out of the root. setInitialDirectory falls
// back to the root whenever the requested folder resolves outside it.
TEST_F(RootedChooser, NothingBeyondALinkThatLeadsOutOfTheRootCanBeReached) {
    const auto chosen = chooseFile([](RootedFileDialog& chooser) {
        EXPECT_FALSE(chooser.selectEntry("linked.bin"));
        EXPECT_FALSE(chooser.enterFolder("outdir"));
        EXPECT_EQ(chooser.currentFolder(), "E:\\Games\\Root");
        // A folder link that stays inside opens like a folder, under its own path.
        ASSERT_TRUE(chooser.enterFolder("back"));
        // back resolves to a, so its listing is a's only child, b.
        EXPECT_EQ(chooser.listedNames(), std::vector<std::string>{"b"});
        chooser.endDialog(IdCancel);
    });
    EXPECT_FALSE(chosen.has_value());
    // The native mount path, as a folder chooser built directly with this root expects.
    const std::string root = (drive / "Games" / "Root").string();
    for (const auto& [initial, opensAt] : std::vector<std::pair<std::string, std::string>>{
             {root + "/outdir", root}, {root + "/back/b", root + "/back/b"}, {root + "/a/../outdir", root}}) {
        // Constructed without being shown, so setInitialDirectory and currentFolder can be checked
        // without a modal loop.
        RootedFileDialog chooser(RootedFileDialog::Mode::Folders, "Select directory", root);
        chooser.setInitialDirectory(initial);
        EXPECT_EQ(chooser.currentFolder(), opensAt) << initial;
    }
}

// A root given as a bare drive ending in a backslash lists the drive's top level, and joined paths
// get no doubled separator.
TEST_F(RootedChooser, FiltersAndADriveRootEndingInABackslash) {
    const auto chosen = chooseFile(
        [](RootedFileDialog& chooser) {
            EXPECT_EQ(chooser.listedNames(), std::vector<std::string>{"Games"});
            ASSERT_TRUE(chooser.enterFolder("Games"));
            ASSERT_TRUE(chooser.enterFolder("Root"));
            // Joined as E:\Games\Root, not E:\\Games\Root, even though the root ended in a
            // separator.
            EXPECT_EQ(chooser.currentFolder(), "E:\\Games\\Root");
            ASSERT_TRUE(chooser.selectEntry("top.bin"));
            clickOk(chooser);
        },
        "E:\\");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, "E:\\Games\\Root\\top.bin");
    // Matching ignores case: GAME.DOL matches *.dol.
    EXPECT_TRUE(RootedFileDialog::matchesFilter("GAME.DOL", "*.dol"));
    // *.* also matches a name without a dot.
    EXPECT_TRUE(RootedFileDialog::matchesFilter("noext", "*.*"));
    // Patterns separated by "; " match when any one of them matches.
    EXPECT_FALSE(RootedFileDialog::matchesFilter("a.txt", "*.bin; *.dol"));
    EXPECT_TRUE(RootedFileDialog::matchesFilter("a.dol", "*.bin; *.dol"));
    // ? stands for exactly one character, here the b in ab1.
    EXPECT_TRUE(RootedFileDialog::matchesFilter("ab1.bin", "a?1.*"));
}

// A missing initial folder opens at its nearest existing ancestor, for example a/missing/deeper
// opens at a. An initial folder outside the root, or an empty one, opens at the root.
TEST_F(RootedChooser, TheFolderChooserOpensInsideItsRootOrAtIt) {
    const std::string root = (drive / "Games" / "Root").string();
    struct Case {
        std::string initial;
        std::string opensAt;
    };
    const Case cases[] = {
        {root + "/a/b", root + "/a/b"},
        {root + "/a/missing/deeper", root + "/a"},
        {root + "/a/../../Root/a", root + "/a"},
        {(base / "outside").string(), root},
        {"", root},
    };
    for (const Case& c : cases) {
        RootedFileDialog chooser(RootedFileDialog::Mode::Folders, "Select directory", root);
        chooser.setInitialDirectory(c.initial);
        EXPECT_EQ(chooser.currentFolder(), c.opensAt) << c.initial;
    }
    // Unrooted, the chooser offers the whole file system, folders only; OK takes the selected
    // folder, else the one shown.
    std::optional<std::string> shown;
    // With an empty root the root field shows "/" and the whole file system is reachable, while
    // the listing of a holds only its folder b.
    uitest::whenModal([&](QWidget* modal) {
        auto& chooser = dynamic_cast<RootedFileDialog&>(*modal);
        EXPECT_EQ(chooser.itemText(RootField), QStringLiteral("/"));
        EXPECT_EQ(chooser.listedNames(), (std::vector<std::string>{"b"}));
        shown = chooser.currentFolder();
        clickOk(chooser);
    });
    // Arguments are parent, title, root and initial folder. OK with no selection returns the
    // folder being shown.
    const auto chosen = choosers().chooseFolder(nullptr, "Select DVD Root directory", "", root + "/a");
    EXPECT_EQ(shown, root + "/a");
    EXPECT_EQ(chosen, root + "/a");
    uitest::whenModal([&](QWidget* modal) {
        auto& chooser = dynamic_cast<RootedFileDialog&>(*modal);
        uitest::screenshot(&chooser, QStringLiteral("rooted_chooser_folders"));
        // In folder mode OK returns the selected folder b instead of entering it.
        chooser.selectEntry("b");
        clickOk(chooser);
    });
    EXPECT_EQ(choosers().chooseFolder(nullptr, "Select directory", root, root + "/a"), root + "/a/b");
}

// What the file chooser shows at the DVD root with a file picked: the root in its field and above
// the list, Up greyed, the folders and then the files that stay inside the tree, the pick marked
// and in the name field, Open, the filter, and every text whole (KIT_UI_SCREENSHOTS keeps the
// picture).
TEST_F(RootedChooser, AtTheRootItShowsTheTreesEntriesThePickAndEveryTextWhole) {
    // Every text whole means expectTextsShowWhole and expectFieldsShowWhole find no clipped label
    // or field in the rendered dialog.
    chooseFile([](RootedFileDialog& chooser) {
        ASSERT_TRUE(chooser.selectEntry("top.bin"));
        EXPECT_EQ(chooser.itemText(RootField), QStringLiteral("E:\\Games\\Root"));
        EXPECT_EQ(chooser.itemText(FolderText), QStringLiteral("E:\\Games\\Root"));
        EXPECT_FALSE(chooser.control(UpButton)->isEnabled());
        EXPECT_EQ(chooser.listedNames(),
                  (std::vector<std::string>{"a", "back", "empty", "inner.bin", "notes.txt", "top.bin"}));
        auto* list = chooser.controlAs<QListWidget>(List);
        ASSERT_NE(list, nullptr);
        // Selection is single, and selectEntry marks the picked row in the list itself as well as
        // filling the name field.
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text(), QStringLiteral("top.bin"));
        EXPECT_EQ(chooser.itemText(NameField), QStringLiteral("top.bin"));
        EXPECT_EQ(chooser.itemText(IdOk), QStringLiteral("Open"));
        EXPECT_EQ(chooser.itemText(TypeCombo), QStringLiteral("All Files (*.*)"));
        uitest::expectTextsShowWhole(chooser, "rooted_chooser_files");
        uitest::expectFieldsShowWhole(chooser, "rooted_chooser_files");
        uitest::screenshot(&chooser, QStringLiteral("rooted_chooser_files"));
        chooser.endDialog(IdCancel);
    });
}
