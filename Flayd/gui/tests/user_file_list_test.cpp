// The user-file list: columns, cells and radix, and the commands as the list runs them (header
// clicks, removal, the menu, the real size, adding a directory, editing); what the commands do to
// the description is tested in user_file_entry_commands_test.cpp.
#include <QContextMenuEvent>
#include <QHeaderView>

#include <fstream>

#include "Flayd/gui/flayd_profile.h"
#include "list_test_support.h"
#include "platform/ui/profile.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace listtest;
using namespace flaydgui;

namespace {

// Clicks the header of a column as the user would.
void ClickHeader(UserFileList* list, int column) {
    // The click lands in the middle of the column's section. For example, a section at position 30
    // with a size of 150 gives x = 105, at half the header's height.
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The shown text of every column of one row, in column order.
std::vector<std::string> Row(UserFileList* list, int row) {
    std::vector<std::string> cells;
    cells.reserve(UserFileList::kColumnCount);
    for (int column = 0; column < UserFileList::kColumnCount; ++column)
        cells.emplace_back(list->GetCellText(row, column));
    return cells;
}

}  // namespace

// The directory scan fills six rows: the root's own entry ".", a.bin, big.iso, README, sub\. and
// sub\x.bin. big.iso is then set to size 0x80000001, hand-edited, with alignment 2048. The size
// shows as the unsigned value 2^31 + 1 = 2147483649, and the alignment as 0x800 in hex.
TEST_F(ListTest, ColumnsCellsAndTheRadixComeFromAndGoToTheProfile) {
    MakeFile("a.bin", 1024);
    MakeFile("README", 5);
    MakeFile("sub/x.bin", 3);
    MakeFile("big.iso", 0);
    ASSERT_TRUE(d->ReplaceUserFiles(nullptr, nullptr, nullptr));
    ASSERT_TRUE(d->SetUserFile("big.iso", static_cast<int>(0x80000001u), true, 2048));
    // Written before the list is made, so that the list starts with this width for File Name.
    EditorProfile().writeInt("UserFileList", "UserFileColFileName", 150);

    UserFileList* list = ShowList();
    ASSERT_EQ(list->rowCount(), 6);
    // Titles; widths from the profile, else the defaults, widened where the heading (or, for "#",
    // six digits) would not show whole in the list's font.
    const std::vector<std::pair<std::string, int>> headings = {{"#", 30},    {"File Name", 150}, {"Ext", 50},
                                                               {"Size", 70}, {"Edited", 30},     {"Alignment", 60}};
    for (int column = 0; column < UserFileList::kColumnCount; ++column) {
        EXPECT_EQ(list->columnTitle(column).toStdString(), headings[column].first);
        // Columns other than File Name keep at least their default width and are wider than their
        // heading text.
        const int width = list->columnWidthAt(column);
        if (column == 1) {
            EXPECT_EQ(width, 150);
            continue;
        }
        EXPECT_GE(width, headings[column].second) << column;
        EXPECT_GT(width, list->header()->fontMetrics().horizontalAdvance(list->columnTitle(column))) << column;
    }
    // The "#" column fits six digits with more than 6 pixels to spare.
    EXPECT_GT(list->columnWidthAt(0), list->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 6);
    EXPECT_EQ(list->columnWidthAt(2), 50);  // wide enough as it is
    EXPECT_EQ(list->columnAlignment(1), Qt::AlignLeft);
    EXPECT_EQ(list->columnAlignment(3), Qt::AlignRight);
    EXPECT_TRUE(list->IsRowSelect());

    using Cells = std::vector<std::string>;
    struct Case {
        int row;
        Cells hex;
        Cells decimal;
    };
    // Hex cells carry a 0x prefix, for example 1024 as 0x400 and alignment 32 as 0x20. The "#"
    // column is 1-based in both modes.
    const Case cases[] = {
        {0, {"1", ".", "", "0x0", "No", "0x20"}, {"1", ".", "", "0", "No", "32"}},
        {1, {"2", "a.bin", "bin", "0x400", "No", "0x20"}, {"2", "a.bin", "bin", "1024", "No", "32"}},
        {2,
         {"3", "big.iso", "iso", "0x80000001", "Yes", "0x800"},
         {"3", "big.iso", "iso", "2147483649", "Yes", "2048"}},
        {3, {"4", "README", "", "0x5", "No", "0x20"}, {"4", "README", "", "5", "No", "32"}},
        {4, {"5", "sub\\.", "", "0x0", "No", "0x20"}, {"5", "sub\\.", "", "0", "No", "32"}},
        {5, {"6", "sub\\x.bin", "bin", "0x3", "No", "0x20"}, {"6", "sub\\x.bin", "bin", "3", "No", "32"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(list, c.row), c.hex) << "row " << c.row;
    // Switching the mode writes ListDisplayMode (0 for decimal) to the profile at once, while the
    // list still exists.
    ASSERT_TRUE(Command(list, kCmdDisplayInDecimal));
    EXPECT_EQ(EditorProfile().readInt("UserFileList", "ListDisplayMode", 1), 0u);
    for (const Case& c : cases) EXPECT_EQ(Row(list, c.row), c.decimal) << "row " << c.row;
    uitest::screenshot(host.get(), "user-file-list-decimal");

    // The widths and the mode are written when the list goes, and the next list starts with them.
    list->setColumnWidthAt(2, 77);
    // Destroying the host destroys the list, which writes its column widths. The extension width
    // of 77 is read back from the profile, and the next list starts with it.
    host.reset();
    EXPECT_EQ(EditorProfile().readInt("UserFileList", "UserFileColExtension", 0), 77u);
    list = ShowList();
    EXPECT_EQ(list->displayMode, 0);
    EXPECT_EQ(list->columnWidthAt(2), 77);
    // Hex writes 1.
    ASSERT_TRUE(Command(list, kCmdDisplayInHex));
    EXPECT_EQ(EditorProfile().readInt("UserFileList", "ListDisplayMode", 0), 1u);
    EXPECT_EQ(Row(list, 1)[3], "0x400");
}

// The sizes 30, 10 and 20 sort by column 3 ascending to a.dat, c.bin, b.txt. A click on "#"
// changes nothing and updates no title. The selection stays on row 0, which now shows a.dat rather
// than b.txt.
TEST_F(ListTest, AHeaderClickSortsTheListAndTheSelectionKeepsItsRows) {
    for (const auto& [name, size] :
         std::vector<std::pair<std::string, int>>{{"b.txt", 30}, {"a.dat", 10}, {"c.bin", 20}}) {
        MakeFile(name, static_cast<std::uint64_t>(size));
        ASSERT_TRUE(d->SetUserFile(name.c_str(), size, false, 32));
    }
    d->SetModified(false);
    UserFileList* list = ShowList();
    Select(list, {0});
    ClickHeader(list, 0);  // "#" does not sort
    EXPECT_EQ(Paths(), (std::vector<std::string>{"b.txt", "a.dat", "c.bin"}));
    EXPECT_EQ(titleUpdates, 0);
    ClickHeader(list, 3);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.dat", "c.bin", "b.txt"}));
    EXPECT_EQ(list->GetCellText(0, UserFileList::ColumnFileName), std::string("a.dat"));
    EXPECT_TRUE(d->IsModified());
    EXPECT_EQ(titleUpdates, 1);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{0});
}

TEST_F(ListTest, TheDeleteKeyAndTheMenuRemoveTheSelectedRowsAndRemoveAllEmptiesTheList) {
    // Both the menu command and the Delete key remove rows 2, 5 and 7, clear the selection and
    // update the title once.
    for (bool byKey : {false, true}) {
        d->RemoveAllUserFiles();
        AddFiles(10);
        UserFileList* list = ShowList();
        Select(list, {2, 5, 7});
        titleUpdates = 0;
        if (byKey)
            QTest::keyClick(list, Qt::Key_Delete);
        else
            ASSERT_TRUE(Command(list, kCmdRemoveUserFile));
        EXPECT_EQ(Paths(), Named({0, 1, 3, 4, 6, 8, 9})) << "by key " << byKey;
        EXPECT_EQ(list->rowCount(), 7);
        EXPECT_EQ(list->selectedCount(), 0);
        EXPECT_EQ(titleUpdates, 1);
    }

    // Remove All empties both the description and the list.
    UserFileList* list = ShowList();
    ASSERT_TRUE(Command(list, kCmdRemoveAllUserFiles));
    EXPECT_EQ(d->GetUserFileCount(), 0);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(d->IsModified());
}

// On both passes, the Paste entries are disabled while the buffer is empty and enabled after a
// cut, every other entry stays enabled, and none is checked.
TEST_F(ListTest, TheMenuGreysOnlyThePasteEntriesAndOnlyWhileTheCutBufferIsEmpty) {
    AddFiles(3);
    UserFileList* list = ShowList();
    const std::vector<std::string> texts = {"Select All User Files",
                                            "Display in Hex",
                                            "Display in Decimal",
                                            "-",
                                            "Add User File",
                                            "Add Directory of User Files",
                                            "-",
                                            "Edit User File Entry",
                                            "Use Actual File Size",
                                            "Remove User File",
                                            "Remove All User Files",
                                            "-",
                                            "Cut Selected User Files   <Ctrl-X>",
                                            "Paste After    <Ctrl-V>",
                                            "Paste Before   <Ctrl-V>"};
    for (bool cut : {false, true}) {
        if (cut) {
            Select(list, {1});
            ASSERT_TRUE(Command(list, kCmdCutUserFiles));
        }
        // A right click on the list opens its menu.
        const QPoint at(20, 40);
        // The event carries the viewport point together with the matching global position.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        // The menu is still open when the event returns, so it is found as the active popup.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuTexts(menu), texts);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const bool paste = action->text().startsWith(QStringLiteral("Paste"));
            // Enabled unless it is a Paste entry and nothing has been cut.
            EXPECT_EQ(action->isEnabled(), !paste || cut) << action->text().toStdString();
            EXPECT_FALSE(action->isChecked());
        }
        // A command of the menu acts on the list it was opened for.
        if (!cut) {
            MenuAction(menu, "Select All User Files")->trigger();
            QCoreApplication::sendPostedEvents();  // the menu's command is posted
            EXPECT_EQ(list->selectedCount(), 3);
        }
        // Closed so that the next pass opens a new menu.
        menu->close();
    }
}

// Row 0 (grown.bin), stored as 20 bytes, takes its real 50 (0x32) and becomes hand-edited. Row 1
// (gone.bin) no longer exists, so it keeps 0x1 and "No", and an error box appears. Only the first
// row's change updates the title.
TEST_F(ListTest, ActualFileSizeActsOnTheCurrentRowAndSaysWhenTheSizeCannotBeRead) {
    MakeFile("grown.bin", 50);
    MakeFile("gone.bin", 1);
    ASSERT_TRUE(d->SetUserFile("grown.bin", 20, false, 64));
    ASSERT_TRUE(d->SetUserFile("gone.bin", 1, false, 32));
    fs::remove(root / "gone.bin");
    d->SetModified(false);
    UserFileList* list = ShowList();
    struct Case {
        int row;
        const char* size;
        const char* edited;
        bool box;
    };
    const Case cases[] = {{0, "0x32", "Yes", false}, {1, "0x1", "No", true}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        MakeCurrent(list, c.row);
        ASSERT_EQ(list->currentItem(), c.row);
        ASSERT_TRUE(Command(list, kCmdUseActualFileSize));
        EXPECT_EQ(list->GetCellText(c.row, UserFileList::ColumnSize), std::string(c.size)) << "row " << c.row;
        EXPECT_EQ(list->GetCellText(c.row, UserFileList::ColumnHandEdited), std::string(c.edited));
        ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes.shown[0].text, "Failed to retrieve file information");
            EXPECT_EQ(boxes.shown[0].caption, "Error");
            EXPECT_EQ(boxes.shown[0].type, mb::Ok | mb::IconExclamation);
        }
    }
    EXPECT_EQ(titleUpdates, 1);  // the entry that changed
}

TEST_F(ListTest, AddDirectoryAsksTheChooserForAFolderBelowTheRoot) {
    MakeFile("top.bin", 1);
    MakeFile("sub/x.bin", 2);
    const fs::path elsewhere = fs::path(scratch.path()) / "elsewhere";
    fs::create_directories(elsewhere);
    UserFileList* list = ShowList();
    // The answers are used in order: sub for the first command, then a cancel, then a folder
    // outside the root.
    choosers.folderAnswers = {(root / "sub").string(), std::nullopt, elsewhere.string()};

    ASSERT_TRUE(Command(list, kCmdAddUserFileDirectory));
    ASSERT_EQ(choosers.folderRequests.size(), 1u);
    EXPECT_EQ(choosers.folderRequests[0].title, "Select directory");
    EXPECT_EQ(choosers.folderRequests[0].root, root.string());
    EXPECT_EQ(choosers.folderRequests[0].initialDirectory, root.string());
    const std::vector<std::string> sub = {"sub\\.", "sub\\x.bin"};
    EXPECT_EQ(Paths(), sub);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(titleUpdates, 1);

    // Cancelled, and a folder outside the root (the chooser gives none): nothing changes.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Command(list, kCmdAddUserFileDirectory));
        EXPECT_EQ(Paths(), sub);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(titleUpdates, 1);
}

// With no current row, the command opens the Add form with an empty path. A double-click on row 1
// makes that row current, instead of row 2, and opens the Edit form for f1.bin. The handler
// cancels each dialog and is registered again before the second one opens.
TEST_F(ListTest, EditOpensTheEditFormForTheCurrentRowAndTheAddFormPastTheRows) {
    AddFiles(3);
    UserFileList* list = ShowList();
    std::vector<std::string> seen;
    auto look = [&](QWidget* modal) {
        auto* dialog = dynamic_cast<Dialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen.push_back(dialog->windowTitle().toStdString() + "|" + dialog->itemText(kEntryPathId).toStdString());
        dialog->endDialog(IdCancel);
    };
    uitest::whenModal(look);
    ASSERT_TRUE(Command(list, kCmdEditUserFile));  // no row drawn as current yet
    MakeCurrent(list, 2);
    uitest::whenModal(look);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowBounds(1).center());
    EXPECT_EQ(list->currentItem(), 1);
    const std::vector<std::string> expected = {"Add User File Entry|", "Edit User File Entry|f1.bin"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ListTest, AHundredThousandEntriesShowAndGoAtOnce) {
    constexpr int kFiles = 100000;
    // 100 folders of 1000 files each, numbered folder × 1000 + i so that every name is unique. The
    // scan adds the 100 folder entries and the root entry, giving 100101 rows.
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path dir = root / ("dir" + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < kFiles / 100; ++i)
            std::ofstream(dir / ("file" + std::to_string(folder * 1000 + i) + ".bin"));
    }
    ASSERT_TRUE(d->ReplaceUserFiles(nullptr, nullptr, nullptr));
    const int count = d->GetUserFileCount();
    ASSERT_EQ(count, kFiles + 101);  // the files, their folders and the root's own entry
    UserFileList* list = ShowList();
    EXPECT_EQ(list->rowCount(), count);
    uitest::screenshot(list, "user-file-list-100000-top");
    // Scrolls to one past the last row index; the last row's "#" cell reads the row count, because
    // the column is 1-based.
    list->scrollToRow(count);
    list->updateNow();
    EXPECT_EQ(list->GetCellText(count - 1, UserFileList::ColumnOrder), std::to_string(count));
    uitest::screenshot(list, "user-file-list-100000-end");

    // Deleting with every row selected empties both the list and the description.
    list->selectAllRows();
    EXPECT_EQ(list->selectedCount(), count);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(d->GetUserFileCount(), 0);
    EXPECT_TRUE(d->IsModified());
}
