// The main window's commands on the DVD root and the user files as a whole: the DVD root chooser
// and its question, Update with each option, and Verify with its lines and details; and the
// main window waiting for the user-file list's cut before it closes.
#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/list_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "Flayd/layout/tests/user_file_paths.h"
#include "dialogs/message_box.h"
#include "editor_fixture.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/static_text.h"

using namespace editortest;
using namespace platform::ui;
using namespace flaydgui;
namespace fs = std::filesystem;

namespace {

struct ShownBox {
    std::string caption;
    std::string text;
    std::string details;
    bool detailsToggle = false;
};

// Runs a command that shows a box of the dialog helpers, and reads the box.
ShownBox ReadBox(const std::function<void()>& command) {
    ShownBox seen;
    // The handler is set up before the command runs, because the box opens during the command; it
    // reads the box and closes it with IdOk so the command can go on.
    uitest::whenModal([&seen](QWidget* modal) {
        auto* box = dynamic_cast<CQvMessageBox*>(modal);
        // A modal that is not a CQvMessageBox fails the test here and leaves the handler before
        // anything is read.
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle().toStdString();
        // Only StaticText controls add to the text, in the order controls() gives them; buttons
        // and other controls are skipped.
        for (const auto& [id, control] : box->controls())
            if (auto* label = dynamic_cast<StaticText*>(control)) seen.text += label->text().toStdString();
        seen.details = box->detailsText;
        seen.detailsToggle = box->control(kDetailsToggleId) != nullptr;
        // The screenshot's name tells a box with a details toggle from one without.
        uitest::screenshot(box, seen.detailsToggle ? QStringLiteral("verify_details") : QStringLiteral("verify"));
        box->endDialog(IdOk);
    });
    command();
    return seen;
}

}  // namespace

class UserFilesCommandTest : public EditorTest {
protected:
    // Each test starts on a new layout with this DVD root and boot.dol as game app. The modified
    // flag is cleared and the title redrawn to match, so the title starts unmarked, and the shown
    // boxes are emptied so only the test's own boxes count.
    void SetUp() override {
        EditorTest::SetUp();
        layout = work.file("game.vxq");
        ASSERT_TRUE(start({"-new", layout, "-dr=" + root, "-ga=boot.dol"}));
        desc()->SetModified(false);
        dlg()->UpdateTitle();
        boxes.shown.clear();
    }
    std::vector<std::string> Paths() const { return layout_test::UserFilePaths(desc()); }
    bool TitleMarked() const { return dlg()->TitleText().endsWith(QStringLiteral(" *]")); }
    // Files missing.bin 0..n-1 in the list whose files are then deleted.
    void AddMissingFiles(int n) {
        // Each file is made with one byte, entered with length 1 and deleted only after that, so
        // the list holds entries whose files are gone; n = 3 gives missing0.bin, missing1.bin and
        // missing2.bin.
        for (int i = 0; i < n; ++i) {
            const std::string name = "missing" + std::to_string(i) + ".bin";
            work.makeFile("dvdroot/" + name, 1);
            ASSERT_TRUE(desc()->SetUserFile(name.c_str(), 1, false, 32));
            fs::remove(fs::path(root) / name);
        }
    }
    // Answers the update dialog with a radio button and OK (or Cancel).
    void RunUpdate(int radio, int button = IdOk) {
        // The handler is registered before the Update button is clicked, since the dialog opens
        // from that click; it picks the option first, then presses OK or Cancel.
        uitest::whenModal([radio, button](QWidget* modal) {
            auto* dialog = dynamic_cast<Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->controlAs<QAbstractButton>(radio), Qt::LeftButton);
            QTest::mouseClick(dialog->controlAs<QAbstractButton>(button), Qt::LeftButton);
        });
        QTest::mouseClick(dlg()->controlAs<QAbstractButton>(kUpdateUserFilesId), Qt::LeftButton);
    }
    std::string layout;
};

TEST_F(UserFilesCommandTest, VerifyListsTheFindingsInBitOrderWithTenFailingPathsAtMost) {
    std::string lines;
    // One finding as Verify shows it: a dash, the bit's error text and a newline.
    const auto line = [this](int bit) { return std::string("- ") + desc()->GetErrorText(bit, false) + "\n"; };

    // With nothing wrong, the box shows only bit 0's text, with no dash and no details toggle.
    const ShownBox clean = ReadBox([&] { dlg()->sendCommand(kCmdFileVerify); });
    EXPECT_EQ(clean.caption, "Verify");
    EXPECT_EQ(clean.text, std::string(desc()->GetErrorText(0, false)) + "\n");
    EXPECT_FALSE(clean.detailsToggle);

    struct Case {
        int missing;
        bool rootGone;
        std::vector<int> bits;
        int paths;
        bool more;
    };
    // Each case gives the missing files, whether the root is then moved away, the findings in
    // their order, how many missing paths the details list and whether "..." follows. Ten and
    // eleven missing files both give ten paths and "..."; three give three paths and no "...".
    const Case cases[] = {
        {10, false, {16}, 10, true},
        {11, false, {16}, 10, true},
        {3, false, {16}, 3, false},
        {11, true, {8, 2, 16}, 10, true},
    };
    // The root is put back at the start of each case because the last case moves it. The list is
    // rebuilt with boot.dol, length 1000, as its first entry.
    const std::string goodRoot = desc()->GetDvdRoot();
    for (const Case& c : cases) {
        desc()->SetDvdRoot(goodRoot.c_str());
        desc()->RemoveAllUserFiles();
        ASSERT_TRUE(desc()->SetUserFile("boot.dol", 1000, false, 32));
        AddMissingFiles(c.missing);
        // The root moves only after AddMissingFiles, which makes and deletes its files under the
        // good root.
        if (c.rootGone) desc()->SetDvdRoot((goodRoot + "-gone").c_str());
        const ShownBox box = ReadBox([&] { dlg()->sendCommand(kCmdFileVerify); });
        std::string expected;
        for (int bit : c.bits) expected += line(bit);
        EXPECT_EQ(box.text, expected) << c.missing << " missing";
        EXPECT_TRUE(box.detailsToggle);
        std::string details;
        // Details lines end in "\r\n", unlike the findings' "\n".
        for (int i = 0; i < c.paths; ++i) details += "missing" + std::to_string(i) + ".bin\r\n";
        if (c.more) details += "...\r\n";
        // With the root unreachable, all twelve entries fail, so the ten paths shown are boot.dol
        // and missing0 to missing8.
        if (c.rootGone) {
            // Every entry fails, boot.dol first.
            details = "boot.dol\r\n";
            for (int i = 0; i < 9; ++i) details += "missing" + std::to_string(i) + ".bin\r\n";
            details += "...\r\n";
        }
        EXPECT_EQ(box.details, details) << c.missing << " missing";
    }
}

TEST_F(UserFilesCommandTest, ChoosingTheSameRootKeepsEverythingAndAnotherOneAsksFirst) {
    const std::vector<std::string> files = Paths();
    ASSERT_FALSE(files.empty());
    const std::string other = work.makeDir("other");
    work.makeFile("other/new.bin", 3);
    struct Case {
        std::string answer;
        int reply;
        bool asked;
        bool changed;
    };
    // Choosing the root that is already set asks nothing and changes nothing, even with a Yes
    // queued. Another folder asks, and only Yes sets it, empties the list and marks the title.
    const Case cases[] = {
        {root, IdYes, false, false},
        {other, IdNo, true, false},
        {other, IdCancel, true, false},
        {other, IdYes, true, true},
    };
    for (const Case& c : cases) {
        // Each case starts with no shown boxes and queues one reply for the question and one
        // folder for the chooser.
        boxes.shown.clear();
        boxes.answers = {c.reply};
        choosers.folderAnswers = {c.answer};
        QTest::mouseClick(dlg()->controlAs<QAbstractButton>(kBrowseDvdRootId), Qt::LeftButton);
        ASSERT_EQ(boxes.shown.size(), c.asked ? 1u : 0u) << c.answer;
        if (c.asked) {
            EXPECT_EQ(boxes.shown[0].caption, "DVD Root Changed");
            EXPECT_EQ(boxes.shown[0].text,
                      "A different directory is selected for DVD Root directory. User files list will be "
                      "deleted.\nDo you want to continue?");
            EXPECT_EQ(boxes.shown[0].type, mb::YesNoCancel | mb::IconQuestion);
        }
        EXPECT_EQ(std::string(desc()->GetDvdRoot()), c.changed ? other : root);
        EXPECT_EQ(dlg()->itemText(kDvdRootEditId).toStdString(), c.changed ? other : root);
        EXPECT_EQ(Paths(), c.changed ? std::vector<std::string>{} : files);
        EXPECT_EQ(dlg()->UserFiles()->rowCount(), desc()->GetUserFileCount());
        EXPECT_EQ(TitleMarked(), c.changed);
    }
    // Every click opens the chooser, the same-root case included, hence four requests.
    ASSERT_EQ(choosers.folderRequests.size(), 4u);
    EXPECT_EQ(choosers.folderRequests[0].title, "Select DVD Root directory");
    EXPECT_EQ(choosers.folderRequests[0].initialDirectory, root);
    EXPECT_EQ(choosers.folderRequests[0].root, "");  // no drive letter set: the whole file system
}

TEST_F(UserFilesCommandTest, TheChooserStartsAtTheRootOfTheMountedDvdDrive) {
    // Drive E is mapped to the scratch directory and recorded as the mounted DVD drive, and the
    // root is given in drive-letter form.
    ASSERT_TRUE(kit_test::ScratchSettings::mapDrive('E', work.path()));
    platform::SettingsStore store;
    ASSERT_TRUE(
        store.writeString(platform::Hive::Machine, "Software\\Varnel\\Discwright\\", "PCMountedDVDDriveLetter", "E:"));
    desc()->SetDvdRoot("E:\\dvdroot");
    choosers.folderAnswers = {work.path() + "/dvdroot/data"};
    // The chosen folder differs from the root, so the question comes, and Yes lets the change
    // through.
    boxes.answers = {IdYes};
    dlg()->sendCommand(kBrowseDvdRootId);
    ASSERT_EQ(choosers.folderRequests.size(), 1u);
    // The chooser is bounded by the directory E is mapped to, yet opens at the fixture's root; the
    // chosen native path is stored back in E: form.
    EXPECT_EQ(choosers.folderRequests[0].root, work.path());
    EXPECT_EQ(choosers.folderRequests[0].initialDirectory, root);
    EXPECT_EQ(std::string(desc()->GetDvdRoot()), "E:\\dvdroot\\data");  // in the root's form
}

TEST_F(UserFilesCommandTest, UpdateReplacesAppendsOrUndoesAndAFailedScanStillRefreshes) {
    // Append: a new file comes in at the end, the list keeps its order.
    work.makeFile("dvdroot/zzz-new.bin", 9);
    const std::vector<std::string> before = Paths();
    RunUpdate(kUpdateAppendId);
    std::vector<std::string> appended = before;
    appended.push_back("zzz-new.bin");
    EXPECT_EQ(Paths(), appended);
    EXPECT_EQ(dlg()->UserFiles()->rowCount(), static_cast<int>(appended.size()));
    EXPECT_TRUE(TitleMarked());

    // Undo: hand edits go, up to the first missing file.
    ASSERT_TRUE(desc()->SetUserFile("boot.dol", 1, true, 4096));
    // The flag is cleared after the hand edit, so any mark now comes from Undo.
    desc()->SetModified(false);
    RunUpdate(kUpdateUndoId);
    EXPECT_TRUE(TitleMarked());
    int length = 0;
    bool edited = true;
    // Length and edited start at values the undone entry must not have, so the checks see only
    // what FindUserFile reports.
    desc()->FindUserFile("boot.dol", nullptr, &length, &edited, nullptr);
    EXPECT_EQ(length, 1000);
    EXPECT_FALSE(edited);

    // Cancel does nothing.
    fs::remove(fs::path(root) / "zzz-new.bin");
    RunUpdate(kUpdateReplaceId, IdCancel);
    EXPECT_EQ(Paths(), appended);

    // Replace: the list is the scan of the root again.
    desc()->SetModified(false);
    RunUpdate(kUpdateReplaceId);
    // With zzz-new.bin gone, the scan gives back the list from before the append.
    EXPECT_EQ(Paths(), before);
    EXPECT_TRUE(TitleMarked());

    // A root that cannot be scanned: the error, and the list and title shown as they now are.
    desc()->SetDvdRoot((root + "-gone").c_str());
    desc()->SetModified(false);
    dlg()->RefreshViews();  // the DVD root field shows it: Update stores the field first
    dlg()->UpdateTitle();
    // Earlier boxes are dropped so that the error box is the only one counted.
    boxes.shown.clear();
    RunUpdate(kUpdateReplaceId);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Invalid directory");
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].type, mb::Ok | mb::IconExclamation);
    // Even after the error, the view's rows and the title's mark agree with the description.
    EXPECT_EQ(dlg()->UserFiles()->rowCount(), desc()->GetUserFileCount());
    EXPECT_EQ(TitleMarked(), desc()->IsModified());
    EXPECT_FALSE(desc()->IsModified());  // nothing was scanned
}

TEST_F(UserFilesCommandTest, ACloseDuringTheCutWaitsForItsEnd) {
    UserFileList* list = dlg()->UserFiles();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->rowCount(), 0);
    list->selectAllRows();
    bool busyDuringCut = false;
    // A zero-delay single shot runs from the event loop, which the test expects to turn while the
    // cut is still running. There the window must report Busy, and the close is requested.
    QTimer::singleShot(0, dlg(), [&] {
        busyDuringCut = dlg()->Busy();
        dlg()->close();
    });
    boxes.answers = {IdCancel};  // the save question of the close, once it comes
    ASSERT_TRUE(routeCommand(list, kCmdCutUserFiles));
    EXPECT_TRUE(busyDuringCut);
    // Once the cut has returned, the close that came during it has not asked anything yet; the
    // QTRY macro then keeps the event loop running for up to 5000 ms until the save question
    // shows.
    EXPECT_FALSE(dlg()->Busy());
    EXPECT_TRUE(boxes.shown.empty());  // nothing asked while the cut ran
    QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), std::size_t{1}, 5000);
    EXPECT_EQ(boxes.shown[0].text, "File has been changed.\nDo you want to save it before exiting?");
    EXPECT_NE(dlg(), nullptr);  // Cancel keeps the window
}
