// The user-file dialogs driven by clicking their buttons: the add and edit forms with the chooser
// rooted at the DVD root, the insert-position question and the update options; and the paths
// below the DVD root they rely on.
#include <QAbstractButton>
#include <QRadioButton>

#include <functional>

#include "Flayd/gui/add_user_file_entry_dlg.h"
#include "Flayd/gui/custom_file_dialog.h"
#include "Flayd/gui/dvd_root_path.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/insert_position_dialog.h"
#include "Flayd/gui/user_file_update_dlg.h"
#include "list_test_support.h"
#include "platform/ui/num_edit.h"
#include "platform/ui/profile.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace listtest;
using namespace flaydgui;

namespace {

// An ASSERT inside this void helper returns only from Click, so when the id is no button the
// failure is recorded and the caller carries on without a click.
void Click(Dialog* dialog, int id) {
    auto* button = dialog->controlAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks "..." of the add dialog and, in the chooser that opens, picks a file: the folders to
// open, then the file's name.
void ChooseFile(Dialog* dialog, const std::vector<std::string>& folders, const std::string& file) {
    // The handler is set before the browse click because the chooser runs modally inside that
    // click. The handler opens the folders, selects the file, and its OK click ends the chooser so
    // that Click returns.
    uitest::whenModal([folders, file](QWidget* modal) {
        auto* chooser = dynamic_cast<CustomFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->itemText(rooted_chooser::RootLabel).toStdString(), "DVD Root:");
        // Folders are entered one after another from where the chooser starts, so {"dvdroot",
        // "data"} means dvdroot then its subfolder data.
        for (const std::string& folder : folders) ASSERT_TRUE(chooser->enterFolder(folder));
        ASSERT_TRUE(chooser->selectEntry(file));
        Click(chooser, IdOk);
    });
    Click(dialog, kEntryBrowseId);
}

// The defaulted == compares all four fields, so one EXPECT_EQ checks path, length, edited mark and
// alignment of a row together.
struct EntryValues {
    std::string path;
    int length = 0;
    bool edited = false;
    int alignment = 0;
    bool operator==(const EntryValues&) const = default;
};

}  // namespace

class DialogTest : public ListTest {
protected:
    // GetUserFile fills its results through pointers, and the second one is passed as null, so it
    // is not read. A null path becomes an empty string so that a std::string is never built from
    // null.
    EntryValues At(int row) const {
        const char* path = nullptr;
        EntryValues v;
        d->GetUserFile(row, &path, nullptr, &v.length, &v.edited, &v.alignment);
        v.path = path ? path : "";
        return v;
    }
    // Runs the add or edit dialog of the list for a row; act drives it; the dialog's result.
    int RunEntryDialog(UserFileList* list, int row, const std::function<void(AddUserFileEntryDlg*)>& act) {
        // The handler is installed before doModal runs. If act leaves the dialog open, it is ended
        // with IdCancel so doModal always returns.
        uitest::whenModal([act](QWidget* modal) {
            auto* dialog = dynamic_cast<AddUserFileEntryDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            if (dialog->isVisible()) dialog->endDialog(IdCancel);
        });
        // Row -1 opens the add form ("Add User File Entry") and an existing row opens the edit
        // form ("Edit User File Entry"), as the tests below check.
        AddUserFileEntryDlg dialog(NormalizedDvdRoot(d).c_str(), list, row, nullptr);
        return dialog.doModal();
    }
};

TEST_F(DialogTest, TheAddFormTakesChosenFilesMarkedOnlyWhenTheUserChangedAField) {
    MakeFile("boot.dol", 1000);
    MakeFile("data/level1.bin", 5000);
    MakeFile("data/level2.bin", 7000);
    UserFileList* list = ShowList();
    const int result = RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Add User File Entry");
        for (int id : {kEntryAddId, kEntryAddMoreId, kEntrySizeId, kEntryAlignmentId})
            EXPECT_FALSE(dialog->control(id)->isEnabled()) << id;
        EXPECT_TRUE(dialog->control(kEntryBrowseId)->isVisible());

        uitest::screenshot(dialog, QStringLiteral("add_user_file_entry"));
        // Choosing data/level1.bin fills a path relative to the DVD root with a backslash
        // separator, the file's size 5000 and an alignment of 32, and enables the four controls.
        ChooseFile(dialog, {"data"}, "level1.bin");
        uitest::screenshot(dialog, QStringLiteral("add_user_file_entry_chosen"));
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "data\\level1.bin");
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 5000u);
        EXPECT_EQ(dialog->AlignEdit()->GetValue(), 32u);
        for (int id : {kEntryAddId, kEntryAddMoreId, kEntrySizeId, kEntryAlignmentId})
            EXPECT_TRUE(dialog->control(id)->isEnabled()) << id;
        // The user changes the alignment: the entry is marked.
        dialog->AlignEdit()->setFocus();
        // Home then 4 puts a digit at the front of 32. The test keeps whatever value results
        // (typed) instead of assuming one, and only needs it to differ from 32.
        QTest::keyClick(dialog->AlignEdit(), Qt::Key_Home);
        QTest::keyClick(dialog->AlignEdit(), Qt::Key_4);
        const std::uint32_t typed = dialog->AlignEdit()->GetValue();
        EXPECT_NE(typed, 32u);
        // Add More stores the entry, keeps the dialog open, clears the path and disables the four
        // controls again, ready for the next file.
        Click(dialog, kEntryAddMoreId);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->itemText(kEntryPathId), QString());
        for (int id : {kEntryAddId, kEntryAddMoreId, kEntrySizeId, kEntryAlignmentId})
            EXPECT_FALSE(dialog->control(id)->isEnabled()) << id;
        // Row 0 is marked edited because the alignment was changed by hand.
        EXPECT_EQ(At(0), (EntryValues{"data\\level1.bin", 5000, true, static_cast<int>(typed)}));

        // The next file starts with the alignment left from the last; untouched, it is not marked.
        ChooseFile(dialog, {}, "boot.dol");
        EXPECT_EQ(dialog->AlignEdit()->GetValue(), typed);
        // Add stores and closes. Row 1 carries the same alignment typed for row 0, yet is not
        // marked, because nothing was changed for this file.
        Click(dialog, kEntryAddId);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(At(1), (EntryValues{"boot.dol", 1000, false, static_cast<int>(typed)}));
    });
    EXPECT_EQ(result, IdOk);
    EXPECT_EQ(list->rowCount(), 2);
    // The hand-edited column shows "Yes" or "No" from each row's edited flag.
    EXPECT_EQ(list->GetCellText(0, UserFileList::ColumnHandEdited), std::string("Yes"));
    EXPECT_EQ(list->GetCellText(1, UserFileList::ColumnHandEdited), std::string("No"));
    EXPECT_TRUE(d->IsModified());
}

TEST_F(DialogTest, AKnownPathIsRefusedAndTheDialogStaysOpenAndCancelKeepsWhatWasAdded) {
    MakeFile("a.bin", 4);
    MakeFile("b.bin", 5);
    UserFileList* list = ShowList();
    const int result = RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        ChooseFile(dialog, {}, "a.bin");
        Click(dialog, kEntryAddMoreId);
        // If the first entry was not stored, the ASSERT ends only the lambda, and RunEntryDialog
        // then cancels the dialog that is still open.
        ASSERT_EQ(d->GetUserFileCount(), 1);
        ChooseFile(dialog, {}, "a.bin");
        Click(dialog, kEntryAddId);
        // Choosing a path already in the list is refused with an OK-only box, and the path stays
        // in the field.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Duplicated Path name");
        EXPECT_EQ(boxes.shown[0].type & mb::ButtonMask, mb::Ok);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "a.bin");
        // A file that went away after it was chosen is refused with the file-information error.
        ChooseFile(dialog, {}, "b.bin");
        // The file disappears between being chosen and being added, so adding it fails when its
        // information is read again, not when it is chosen.
        fs::remove(root / "b.bin");
        Click(dialog, kEntryAddMoreId);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, "Failed to retrieve file information");
        Click(dialog, kEntryCancelId);
    });
    EXPECT_EQ(result, IdCancel);
    // Cancel closes the dialog without undoing the Add More that stored a.bin earlier.
    EXPECT_EQ(Paths(), std::vector<std::string>{"a.bin"});
}

TEST_F(DialogTest, TheAddFormsChooserOffersNothingBeyondALinkThatLeadsOutOfTheDvdRoot) {
    MakeFile("in.bin", 4);
    const std::string outside = scratch.write("outside/passwd", "root:x:0:0");
    // passwd and etc are links that lead outside the root, while same.bin links to in.bin inside
    // it.
    fs::create_symlink(outside, root / "passwd");
    fs::create_directory_symlink(fs::path(outside).parent_path(), root / "etc");
    fs::create_symlink("in.bin", root / "same.bin");
    UserFileList* list = ShowList();
    RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        uitest::whenModal([](QWidget* modal) {
            auto* chooser = dynamic_cast<CustomFileDialog*>(modal);
            ASSERT_NE(chooser, nullptr);
            // The listing shows in.bin and same.bin only, and the folder link to the outside
            // cannot be entered.
            EXPECT_EQ(chooser->listedNames(), (std::vector<std::string>{"in.bin", "same.bin"}));
            EXPECT_FALSE(chooser->enterFolder("etc"));
            chooser->endDialog(IdCancel);
        });
        Click(dialog, kEntryBrowseId);
        // A cancelled chooser leaves the path field empty.
        EXPECT_EQ(dialog->itemText(kEntryPathId), QString());
        ChooseFile(dialog, {}, "same.bin");
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "same.bin");
        // The field shows the link's own name, but the size is that of its target in.bin, which is
        // 4.
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 4u);
    });
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogTest, TheEditFormSavesAChangedEntryMarkedAndOffersNoChooser) {
    MakeFile("data/x.bin", 300);
    // The entry starts with size 300, not edited, and alignment 2048, so the form opens with those
    // values and Save disabled.
    ASSERT_TRUE(d->SetUserFile("data\\x.bin", 300, false, 2048));
    UserFileList* list = ShowList();
    const int result = RunEntryDialog(list, 0, [&](AddUserFileEntryDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Edit User File Entry");
        uitest::screenshot(dialog, QStringLiteral("edit_user_file_entry"));
        EXPECT_FALSE(dialog->control(kEntryBrowseId)->isVisible());
        EXPECT_FALSE(dialog->control(kEntryAddMoreId)->isVisible());
        EXPECT_EQ(dialog->itemText(kEntryAddId).toStdString(), "Save");
        EXPECT_FALSE(dialog->control(kEntryAddId)->isEnabled());
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "data\\x.bin");
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 300u);
        EXPECT_EQ(dialog->AlignEdit()->GetValue(), 2048u);
        dialog->SizeEdit()->setFocus();
        // Overwriting the first digit.
        QTest::keyClick(dialog->SizeEdit(), Qt::Key_Home);
        // Insert switches to overwrite mode, so the 4 typed at Home replaces the 3: 300 becomes
        // 400, and Save becomes enabled.
        QTest::keyClick(dialog->SizeEdit(), Qt::Key_Insert);
        QTest::keyClick(dialog->SizeEdit(), Qt::Key_4);
        EXPECT_TRUE(dialog->control(kEntryAddId)->isEnabled());
        Click(dialog, kEntryAddId);
    });
    EXPECT_EQ(result, IdOk);
    EXPECT_EQ(At(0), (EntryValues{"data\\x.bin", 400, true, 2048}));
    // Saving the changed entry updates the window title once.
    EXPECT_EQ(titleUpdates, 1);
}

TEST_F(DialogTest, TheNumberFieldsKeepTheirRadixInTheProfile) {
    UserFileList* list = ShowList();
    RunEntryDialog(list, -1, [](AddUserFileEntryDlg* dialog) {
        // A fresh form opens with the alignment in hex and the size in decimal.
        EXPECT_TRUE(dialog->AlignEdit()->isHex());
        EXPECT_FALSE(dialog->SizeEdit()->isHex());
        dialog->AlignEdit()->SetDisplayMode(kDisplayDecimal);
        dialog->SizeEdit()->SetDisplayMode(kDisplayHex);
    });
    // After the switch, the alignment radix is stored as 2 (decimal) and the size radix as 1
    // (hex). The second form opens with the stored radices, not the defaults.
    EXPECT_EQ(EditorProfile().readInt("UserFileList", "FileAlignEntry", 0), 2u);
    EXPECT_EQ(EditorProfile().readInt("UserFileList", "FileSizeEntry", 0), 1u);
    RunEntryDialog(list, -1, [](AddUserFileEntryDlg* dialog) {
        EXPECT_FALSE(dialog->AlignEdit()->isHex());
        EXPECT_TRUE(dialog->SizeEdit()->isHex());
    });
}

TEST_F(DialogTest, AChosenPathCountsBelowTheRootByWholeComponents) {
    MapDriveE();
    const std::string native = root.string();
    struct Case {
        std::string root;
        std::string chosen;
        std::optional<std::string> relative;
    };
    // The root counts only as whole components: native + "2/evil.bin" shares native as a string
    // prefix but lies outside it, ".." steps are resolved before the comparison, and the root
    // itself maps to an empty path.
    const Case cases[] = {
        {native, native + "/data/level1.bin", "data\\level1.bin"},
        {native + "/", native + "/data/level1.bin", "data\\level1.bin"},
        {native, native, ""},
        {native, native + "/data/../boot.dol", "boot.dol"},
        {native, native + "2/evil.bin", std::nullopt},
        {native, native + "/../outside.bin", std::nullopt},
        {"E:\\dvdroot", "E:\\dvdroot\\data\\level1.bin", "data\\level1.bin"},
        {"E:\\", "E:\\dvdroot\\boot.dol", "dvdroot\\boot.dol"},
        {"E:\\dvdroot", "E:\\dvdroot2\\x.bin", std::nullopt},
        {"Q:\\dvdroot", "Q:\\dvdroot\\x.bin", std::nullopt},  // a letter the drive table lacks
    };
    for (const Case& c : cases) EXPECT_EQ(RelativeToDvdRoot(c.root, c.chosen), c.relative) << c.root << " " << c.chosen;
    EXPECT_EQ(FullEntryPath("E:\\", "a\\b.bin"), std::optional<std::string>("E:\\a\\b.bin"));
    // A 300-character entry name gives no full path.
    EXPECT_EQ(FullEntryPath(native, std::string(300, 'x')), std::nullopt);
    // MapDriveE makes E:\dvdroot and the native root the same folder.
    EXPECT_TRUE(SameFolder("E:\\dvdroot", native));
    EXPECT_FALSE(SameFolder(native, native + "/sub"));
}

TEST_F(DialogTest, WithTheDriveRootAsDvdRootTheChosenPathStartsWithItsFirstCharacter) {
    MapDriveE();
    MakeFile("data/level1.bin", 5000);
    d->SetDvdRoot("E:\\");
    UserFileList* list = ShowList();
    RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        ChooseFile(dialog, {"dvdroot", "data"}, "level1.bin");
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "dvdroot\\data\\level1.bin");
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 5000u);
    });
}

TEST_F(DialogTest, TheSizeIsThatOfExactlyTheChosenFileNotOfANameMatchingIt) {
    MakeFile("aa.bin", 11);  // listed first, and matched by the pattern the other name makes
    MakeFile("a?.bin", 22);
    UserFileList* list = ShowList();
    RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        // As a pattern, "a?.bin" would match aa.bin, which is listed first. A size of 22 shows
        // that the chosen name was looked up exactly.
        ChooseFile(dialog, {}, "a?.bin");
        EXPECT_EQ(dialog->itemText(kEntryPathId).toStdString(), "a?.bin");
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 22u);
    });
}

// A chosen file whose size (here 5 GiB, made sparse) or whose path (a blank at its start, a comma)
// a layout file cannot hold is named in an error box; the dialog, the list and the modified mark
// stay as they were, the size is not taken cut to its low bits.
TEST_F(DialogTest, AFileALayoutFileCannotHoldIsRefusedWhenItIsChosen) {
    MakeFile("big.bin", 0);
    // 5 << 30 is 5368709120 bytes. Cut to its low 32 bits, that would read 1073741824, so the zero
    // size checked below shows that nothing was taken.
    fs::resize_file(root / "big.bin", 5ull << 30);
    MakeFile(" lead.bin", 1);
    MakeFile("a,b.bin", 2);
    MakeFile("fits.bin", 3);
    UserFileList* list = ShowList();
    // The modified mark is cleared after the list is shown, so the final check sees only what the
    // dialog did.
    d->SetModified(false);
    RunEntryDialog(list, -1, [&](AddUserFileEntryDlg* dialog) {
        for (const std::string name : {"big.bin", " lead.bin", "a,b.bin"}) {
            // Boxes are cleared on every pass, so the count of one checks only the box for this
            // name.
            boxes.shown.clear();
            ChooseFile(dialog, {}, name);
            ASSERT_EQ(boxes.shown.size(), 1u) << name;
            EXPECT_EQ(boxes.shown[0].text, "File " + (root / name).string() + " cannot be held in a layout file.");
            EXPECT_EQ(boxes.shown[0].caption, "Error");
            EXPECT_EQ(boxes.shown[0].type, mb::Ok | mb::IconExclamation);
            EXPECT_EQ(dialog->itemText(kEntryPathId), QString()) << name;
            // A refused file leaves the size at 0 and the four controls disabled, as before any
            // choice was made.
            EXPECT_EQ(dialog->SizeEdit()->GetValue(), 0u) << name;
            for (int id : {kEntryAddId, kEntryAddMoreId, kEntrySizeId, kEntryAlignmentId})
                EXPECT_FALSE(dialog->control(id)->isEnabled()) << name << " " << id;
        }
        // The next file that fits is taken as ever.
        ChooseFile(dialog, {}, "fits.bin");
        EXPECT_EQ(dialog->SizeEdit()->GetValue(), 3u);
    });
    // Nothing was added: no entry, no list row, and no modified mark.
    EXPECT_EQ(d->GetUserFileCount(), 0);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(d->IsModified());
}

TEST_F(DialogTest, TheInsertPositionDialogAnswersOneSevenOrTwo) {
    struct Case {
        int button;  // 0: Esc
        int result;
    };
    // OK answers 1, Insert After answers 7, and both Cancel and Esc answer 2.
    const Case cases[] = {{IdOk, 1}, {kInsertAfterId, 7}, {IdCancel, 2}, {0, 2}};
    for (const Case& c : cases) {
        // Capturing c by reference is sound because the handler runs inside doModal during the
        // same pass.
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Insert Entries from buffer");
            uitest::screenshot(dialog, QStringLiteral("insert_position"));
            EXPECT_EQ(dialog->defaultButtonId(), IdOk);
            if (c.button)
                Click(dialog, c.button);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        InsertPositionDialog dialog(nullptr);
        EXPECT_EQ(dialog.doModal(), c.result) << "button " << c.button;
    }
}

TEST_F(DialogTest, TheUpdateOptionsOpenWithTheLastChoiceAndCancelWritesTheOptionItOpenedWith) {
    const int radios[] = {kUpdateReplaceId, kUpdateAppendId, kUpdateUndoId};
    struct Case {
        int pick;  // radio index clicked
        int button;
        int opensWith;
        int option;
    };
    // The cases depend on each other: the first opens with 0 and saves 2; the second opens with 2
    // and cancels, so 2 remains; the third picks 1 with OK; the fourth opens with 1 and cancels,
    // so 1 remains. Their order must stay as it is.
    const Case cases[] = {{2, IdOk, 0, 2}, {1, IdCancel, 2, 2}, {1, IdOk, 2, 1}, {0, IdCancel, 1, 1}};
    for (const Case& c : cases) {
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle().toStdString(), "User Files Update Options");
            uitest::screenshot(dialog, QStringLiteral("user_file_update"));
            // Exactly one radio is checked on opening: the one at index opensWith.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog->isChecked(radios[i]), i == c.opensWith) << i;
            Click(dialog, radios[c.pick]);
            Click(dialog, c.button);
        });
        {
            // The inner scope ends the dialog before the profile is read, so the check sees what
            // remains after it is gone.
            UserFileUpdateDlg dialog(nullptr);
            EXPECT_EQ(dialog.doModal(), c.button);
            EXPECT_EQ(dialog.GetOption(), c.option);
        }
        // Default 9 matches no option, so a missing key fails the check instead of passing by
        // chance.
        EXPECT_EQ(EditorProfile().readInt("UserFileUpdateDlg", "UserFileUpdateOption", 9),
                  static_cast<unsigned>(c.option));
    }
}
