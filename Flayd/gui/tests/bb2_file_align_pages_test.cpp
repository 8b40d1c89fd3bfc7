// The BB2 and File Alignment header pages in the editor's main window: their fields and list, the
// Game App chooser rooted at the DVD root, the alignment dialog and menu, and what every change
// does to the description and the user-file list at once.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "Flayd/gui/add_file_align_entry_dlg.h"
#include "Flayd/gui/bb2_tabbed_page.h"
#include "Flayd/gui/custom_file_dialog.h"
#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/file_align_tabbed_page.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/list_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "editor_fixture.h"
#include "platform/ui/num_edit.h"
#include "platform/ui/rooted_file_dialog.h"

using namespace editortest;
using namespace platform::ui;
using namespace flaydgui;
using platform::ui::rooted_chooser::UpButton;

namespace {

// When the dialog has no button of that id, the ASSERT fails the test and returns from this helper
// only. Otherwise a real left click runs the button's signal and the page's command path.
void Click(Dialog* dialog, int id) {
    auto* button = dialog->controlAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class PagesTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Two files below the DVD root: one three folders deep for the Game App chooser to walk
        // to, and one at the root whose DAT extension the alignment tests match.
        work.makeFile("dvdroot/data/levels/set1/deep.dol", 64);
        work.makeFile("dvdroot/DATA2.DAT", 5);
        ASSERT_TRUE(start({"-new", work.file("game.vxq"), "-dr=" + root}));
        // Clearing the flag and redrawing the title give each test an unmarked title, so
        // TitleMarked turns true only through the page action under test.
        desc()->SetModified(false);
        dlg()->UpdateTitle();
    }
    template <class Page>
    Page* ShowPage(int index) {
        // Choosing the tab replaces the previous page with a new one; the cast gives null, which
        // EXPECT records, when the page at that index is of another class.
        dlg()->HeaderTab()->setCurrentIndex(index);
        auto* page = dynamic_cast<Page*>(dlg()->CurrentPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    bool TitleMarked() const { return dlg()->TitleText().endsWith(QStringLiteral(" *]")); }
    int AlignmentOf(const char* path) const {
        int alignment = -1;
        desc()->FindUserFile(path, nullptr, nullptr, nullptr, &alignment);
        return alignment;
    }
};

TEST_F(PagesTest, TheGameAppIsChosenBelowTheRootAndKeptAsItsBareName) {
    auto* page = ShowPage<BB2TabbedPage>(2);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(desc()->IsModified());  // opening the page changes nothing
    EXPECT_FALSE(TitleMarked());
    bool upAtRoot = true, upBelow = false, nameReadOnly = false;
    std::string afterBackspace;
    // The handler is registered before the click that opens the chooser, since the chooser runs
    // modally inside Click and can only be reached from the handler.
    uitest::whenModal([&](QWidget* modal) {
        auto* chooser = dynamic_cast<CustomFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        // Up is read at the root and again after entering data, to check that it is disabled only
        // at the root.
        upAtRoot = chooser->control(UpButton)->isEnabled();
        EXPECT_EQ(chooser->itemText(rooted_chooser::RootField).toStdString(), root);
        ASSERT_TRUE(chooser->enterFolder("data"));
        upBelow = chooser->control(UpButton)->isEnabled();
        // Backspace in the list leaves the chooser in data, as the expected root/data and the
        // later entering of levels from there show.
        QTest::keyClick(chooser->control(rooted_chooser::List), Qt::Key_Backspace);
        afterBackspace = chooser->currentFolder();
        nameReadOnly = chooser->controlAs<QLineEdit>(rooted_chooser::NameField)->isReadOnly();
        ASSERT_TRUE(chooser->enterFolder("levels"));
        ASSERT_TRUE(chooser->enterFolder("set1"));
        ASSERT_TRUE(chooser->selectEntry("deep.dol"));
        uitest::screenshot(chooser, QStringLiteral("game_app_chooser"));
        // OK takes the selected deep.dol; the page and the description keep only its bare name,
        // not its path below the root.
        Click(chooser, IdOk);
    });
    Click(page, kGameAppBrowseId);
    EXPECT_FALSE(upAtRoot);
    EXPECT_TRUE(upBelow);
    EXPECT_EQ(afterBackspace, root + "/data");
    EXPECT_TRUE(nameReadOnly);
    EXPECT_EQ(page->itemText(kGameAppEditId).toStdString(), "deep.dol");
    EXPECT_STREQ(desc()->GetGameApp(), "deep.dol");
    EXPECT_TRUE(TitleMarked());

    // Cancel changes nothing.
    uitest::whenModal([](QWidget* modal) { static_cast<Dialog*>(modal)->endDialog(IdCancel); });
    Click(page, kGameAppBrowseId);
    EXPECT_STREQ(desc()->GetGameApp(), "deep.dol");
}

TEST_F(PagesTest, TheFstFieldsStoreAtOnceAndOpenInTheirLastRadix) {
    desc()->SetFstStart(0x1000);
    desc()->SetFstMaxLen(0x2000);
    // The end address lies above the int range, so it goes in through a cast and comes back from
    // the field as the unsigned 0x81700000.
    desc()->SetFstEndAddress(static_cast<int>(0x81700000u));
    desc()->SetModified(false);
    auto* page = ShowPage<BB2TabbedPage>(2);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fstStartEdit->GetValue(), 0x1000u);
    EXPECT_EQ(page->fstMaxLenEdit->GetValue(), 0x2000u);
    EXPECT_EQ(page->fstEndEdit->GetValue(), 0x81700000u);
    EXPECT_TRUE(page->fstEndEdit->isHex());
    EXPECT_FALSE(desc()->IsModified());
    page->fstMaxLenEdit->setFocus();
    // Home then 3 puts the digit before the existing ones, so 0x2000 becomes 0x32000, stored by
    // the keystroke at once.
    QTest::keyClick(page->fstMaxLenEdit, Qt::Key_Home);
    QTest::keyClick(page->fstMaxLenEdit, Qt::Key_3);
    EXPECT_EQ(desc()->GetFstMaxLen(), 0x32000);  // typed in front of the digits
    EXPECT_TRUE(TitleMarked());

    // The radix is kept per field. After tab 0 destroys this page and it is made again, the start
    // field shows decimal while max length stays hex.
    page->fstStartEdit->SetDisplayMode(kDisplayDecimal);
    EXPECT_EQ(desc()->GetFstStart(), 0x1000);  // the radix switch stores no new value
    ShowPage<TabbedDialog>(0);
    page = ShowPage<BB2TabbedPage>(2);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fstStartEdit->isHex());
    EXPECT_TRUE(page->fstMaxLenEdit->isHex());

    // A reload from the description shows its values.
    desc()->SetFstEndAddress(static_cast<int>(0x80000000u));
    // RefreshViews reloads the page already shown, so the same page pointer sees the new end
    // address.
    dlg()->RefreshViews();
    EXPECT_EQ(page->fstEndEdit->GetValue(), 0x80000000u);
    uitest::screenshot(dlg(), QStringLiteral("page_bb2"));
}

TEST_F(PagesTest, AnAddedAlignmentRealignsTheUserFilesAtOnce) {
    // The true flag marks DATA2.DAT as hand-edited, so the DAT rule leaves its 16; level1.bin, not
    // hand-edited, is the entry that gets realigned.
    ASSERT_TRUE(desc()->SetUserFile("DATA2.DAT", 5, true, 16));  // hand-edited: keeps its alignment
    ASSERT_TRUE(desc()->SetUserFile("data\\level1.bin", 5000, false, 32));
    desc()->SetFileAlignment("DAT", 2048);
    desc()->SetModified(false);
    auto* page = ShowPage<FileAlignTabbedPage>(3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->List()->rowCount(), 1);
    EXPECT_EQ(page->List()->GetCellText(0, 0), std::string("DAT"));
    EXPECT_EQ(page->List()->GetCellText(0, 1), std::string("0x800"));

    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<AddFileAlignEntryDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Add File Alignment Entry");
        uitest::screenshot(dialog, QStringLiteral("add_file_alignment_entry"));
        EXPECT_EQ(dialog->alignEdit->GetValue(), static_cast<unsigned>(desc()->GetUserAlign()));
        // dat is DAT: refused; Add More keeps the dialog and empties the field.
        dialog->extensionEdit->setFocus();
        QTest::keyClicks(dialog->extensionEdit, QStringLiteral("dat"));
        // Add More on the duplicate raises the "File Extension already exist" box, checked after
        // the dialog ends, and clears the field to three spaces.
        Click(dialog, kAlignAddMoreId);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->extensionEdit->getData(false).toStdString(), "   ");
        // Characters that would break the layout file's section are not taken.
        QTest::keyClicks(dialog->extensionEdit, QStringLiteral("b=[\"]in"));
        EXPECT_EQ(dialog->extensionEdit->getData().toStdString(), "bin");
        dialog->alignEdit->SetValue(0x8000);
        Click(dialog, kAlignAddMoreId);
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClicks(dialog->extensionEdit, QStringLiteral("h"));
        // Each accepted Add More adds a row: bin and h become rows 1 and 2. The empty field, taken
        // by Add, becomes row 3 and shows as three spaces.
        Click(dialog, kAlignAddMoreId);
        // An empty field is the entry of files without an extension; Add closes the dialog.
        Click(dialog, kAlignAddId);
        EXPECT_FALSE(dialog->isVisible());
    });
    // The page's add command runs the modal dialog, and so the handler, before routeCommand
    // returns.
    ASSERT_TRUE(routeCommand(page, kCmdAddAlignmentEntry));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Extension already exist");
    ASSERT_EQ(page->List()->rowCount(), 4);
    const std::vector<std::string> extensions = {page->List()->GetCellText(1, 0), page->List()->GetCellText(2, 0),
                                                 page->List()->GetCellText(3, 0)};
    EXPECT_EQ(extensions, (std::vector<std::string>{"bin", "h", "   "}));
    // The new bin rule moves level1.bin from 32 to 0x8000 in the description and in the user-file
    // list, whose row is found by name.
    EXPECT_EQ(AlignmentOf("data\\level1.bin"), 0x8000);  // realigned at once
    EXPECT_EQ(AlignmentOf("DATA2.DAT"), 16);             // hand-edited
    UserFileList* files = dlg()->UserFiles();
    bool listShowsIt = false;
    for (int row = 0; row < files->rowCount(); ++row)
        if (files->GetCellText(row, UserFileList::ColumnFileName) == std::string("data\\level1.bin"))
            listShowsIt = files->GetCellText(row, UserFileList::ColumnAlignment) == std::string("0x8000");
    EXPECT_TRUE(listShowsIt);
    EXPECT_TRUE(TitleMarked());

    // "Add" of a refused extension closes the dialog all the same.
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<AddFileAlignEntryDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->extensionEdit, QStringLiteral("BIN"));
        Click(dialog, kAlignAddId);
    });
    // Routed to the list this time, the command reaches the same handler. BIN matches bin, so the
    // second box appears and the row count stays at four.
    ASSERT_TRUE(routeCommand(page->List(), kCmdAddAlignmentEntry));
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(page->List()->rowCount(), 4);
    uitest::screenshot(dlg(), QStringLiteral("page_file_alignment"));
}

TEST_F(PagesTest, RemovingTakesTheCurrentRowOnlyAndTheRadixSurvivesTheNextOpening) {
    desc()->SetFileAlignment("dat", 0x800);
    desc()->SetFileAlignment("bin", 0x20);
    desc()->SetModified(false);
    auto* page = ShowPage<FileAlignTabbedPage>(3);
    ASSERT_NE(page, nullptr);
    FileAlignList* list = page->List();
    // A row selected but never drawn leaves no current row, so Remove does nothing: both entries
    // stay and the description stays unmodified.
    list->selectRanges({{0, 1}});  // selected but never drawn: no current row
    ASSERT_TRUE(routeCommand(page, kCmdRemoveAlignmentEntry));
    EXPECT_EQ(desc()->GetFileAlignmentCount(), 2);
    EXPECT_FALSE(desc()->IsModified());
    // Once the list is drawn, row 1 is current; Delete then removes only it, leaving one entry and
    // a marked title.
    list->updateNow();  // row 1 is drawn as the current row last
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(desc()->GetFileAlignmentCount(), 1);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_TRUE(TitleMarked());

    // The page's menu, for the list or the page, and the radix. A right click on the list reaches
    // the page, which shows it.
    const QPoint inList = list->viewport()->rect().center();
    // The menu is shown as the active popup without blocking, so the test reads its actions and
    // triggers one directly.
    QContextMenuEvent click(QContextMenuEvent::Mouse, inList, list->viewport()->mapToGlobal(inList));
    QApplication::sendEvent(list->viewport(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Add Alignment Entry", "Remove Alignment Entry", "Display in Hex",
                                               "Display in Decimal"}));
    // The fourth action is Display in Decimal; once its posted command runs, 0x800 shows as 2048.
    menu->actions()[3]->trigger();
    menu->close();
    QCoreApplication::sendPostedEvents();  // the menu's command is posted
    EXPECT_EQ(list->GetCellText(0, 1), std::string("2048"));
    ShowPage<TabbedDialog>(0);
    page = ShowPage<FileAlignTabbedPage>(3);
    ASSERT_NE(page, nullptr);
    // displayMode 0 is the decimal mode kept from before the page was made again.
    EXPECT_EQ(page->List()->displayMode, 0);
    EXPECT_EQ(page->List()->GetCellText(0, 1), std::string("2048"));
    routeCommand(page, kCmdDisplayInHex);
    EXPECT_EQ(page->List()->GetCellText(0, 1), std::string("0x800"));
}
