// The header pages: every change is stored at once, switching pages and the radix never mark the
// description modified, values and display modes survive page switches and restarts, User Align
// realigns, and a text the Disk ID page cannot show is not altered by visiting it.
#include <QTest>

#include "Flayd/gui/disk_id_tabbed_page.h"
#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/general_tabbed_page.h"
#include "Flayd/gui/header_page_state.h"
#include "editor_fixture.h"
#include "platform/ui/string_edit.h"
#include "platform/ui/window_helpers.h"

using namespace editortest;
using namespace platform::ui;

// Each test starts the editor on a new layout file over the fixture's DVD root, named "Pages" and
// with the txt extension aligned to 0x40, then saves it. Every test therefore begins on an
// unmodified description, and any modified mark it sees comes from its own steps.
class PageTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        file = work.file("pages.vxq");
        ASSERT_TRUE(start({"-new", file, "-dr=" + root, "-gn=Pages", "-fa=\"txt\",0x40"}));
        // The startup test shows that -new leaves the description modified. Saving here clears
        // that mark, so the assertion below holds.
        dlg()->OnFileSave();
        ASSERT_FALSE(desc()->IsModified());
    }
    GeneralTabbedPage* general() {
        // Tab 0 is General and tab 1 is Disk ID. The dynamic_cast yields null if another kind of
        // page is current, which is why the tests check the result with ASSERT_NE.
        dlg()->HeaderTab()->setCurrentIndex(0);
        return dynamic_cast<GeneralTabbedPage*>(dlg()->CurrentPage());
    }
    DiskIDTabbedPage* diskId() {
        dlg()->HeaderTab()->setCurrentIndex(1);
        return dynamic_cast<DiskIDTabbedPage*>(dlg()->CurrentPage());
    }
    // Types text into a field as keystrokes.
    static void type(QWidget* field, const char* text) {
        // The field takes focus first so the keystrokes reach it. keyClicks sends one key event
        // per character, so the page sees and stores each keystroke separately.
        field->setFocus();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    // The alignment of the user file at path.
    int alignmentOf(const char* path) {
        // Only the alignment is returned; the other outputs are discarded. If the path is not in
        // the description, the EXPECT reports it and the result is the 0 the variable starts with.
        const char* ext = nullptr;
        int length = 0, alignment = 0;
        bool edited = false;
        EXPECT_TRUE(desc()->FindUserFile(path, &ext, &length, &edited, &alignment)) << path;
        return alignment;
    }
    std::string file;
};

TEST_F(PageTest, OnlyTheCurrentPageExistsAndSwitchingMarksNothing) {
    // Visits every tab and comes back. After each switch, exactly one TabbedDialog child exists,
    // placed at the header page area's top-left corner, and the description stays unmodified.
    for (int i : {0, 1, 2, 3, 1, 0}) {
        dlg()->HeaderTab()->setCurrentIndex(i);
        TabbedDialog* page = dlg()->CurrentPage();
        ASSERT_NE(page, nullptr) << i;
        EXPECT_TRUE(page->initialized);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(dlg()->findChildren<TabbedDialog*>().size(), 1u);
        const Rect area = dlg()->GetHeaderPageState()->pageArea;
        EXPECT_EQ(page->pos(), QPoint(area.left, area.top)) << i;
        EXPECT_FALSE(desc()->IsModified()) << i;
    }
    EXPECT_FALSE(dlg()->TitleText().contains(QStringLiteral(" *")));
}

TEST_F(PageTest, EachKeystrokeAndClickStoresAtOnce) {
    DiskIDTabbedPage* page = diskId();
    ASSERT_NE(page, nullptr);
    // The field is emptied and the cursor put at its start so the typed "a" lands first. The
    // expectation shows the short name stored in upper case and padded to four characters.
    page->gameShortEdit()->setData(QString());
    page->gameShortEdit()->setCursorPosition(0);
    type(page->gameShortEdit(), "a");
    EXPECT_STREQ(desc()->GetGameShort(), "A   ");
    EXPECT_TRUE(dlg()->TitleText().endsWith(QStringLiteral(" *]")));
    page->gameNameEdit()->setCursorPosition(0);
    type(page->gameNameEdit(), "X");
    EXPECT_EQ(std::string(desc()->GetGameName()).substr(0, 1), "X");
    // On Disk ID, 1008 and 1003 are the streaming buttons. On General, 1002 and 1003 are the
    // placement buttons, so id 1003 means a different control on each page.
    QTest::mouseClick(page->control(1008), Qt::LeftButton);  // OFF
    EXPECT_FALSE(desc()->GetStreaming());
    QTest::mouseClick(page->control(1003), Qt::LeftButton);  // ON
    EXPECT_TRUE(desc()->GetStreaming());

    GeneralTabbedPage* g = general();
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(g->control(1002), Qt::LeftButton);  // END
    EXPECT_FALSE(desc()->GetPlacement());
    QTest::mouseClick(g->control(1003), Qt::LeftButton);  // BEG
    EXPECT_TRUE(desc()->GetPlacement());
    g->userStartEdit()->SetValue(0x1234);  // programmatic changes store too
    EXPECT_EQ(desc()->GetUserStart(), 0x1234);
}

TEST_F(PageTest, GeneralToDiskIdAndBackKeepsValuesAndModes) {
    GeneralTabbedPage* g = general();
    // Only the current page exists, so switching away and back builds the page again. The values
    // must therefore come back from the description and the display modes from what was kept.
    g->userStartEdit()->SetValue(0x800);
    g->dvdFillEdit()->SetValue(0xAB);
    g->userStartEdit()->SetDisplayMode(kDisplayDecimal);
    EXPECT_EQ(desc()->GetUserStart(), 0x800);
    DiskIDTabbedPage* d = diskId();
    d->diskNumberEdit()->SetValue(7);
    d->gameVersionEdit()->SetDisplayMode(kDisplayHex);
    g = general();
    EXPECT_EQ(g->userStartEdit()->GetValue(), 0x800u);
    // 0x800 shown in decimal is 2048. trimmed() drops any blanks the field keeps around the
    // number.
    EXPECT_EQ(g->userStartEdit()->text().trimmed(), QStringLiteral("2048"));
    EXPECT_EQ(g->dvdFillEdit()->GetValue(), 0xABu);
    d = diskId();
    EXPECT_EQ(d->diskNumberEdit()->GetValue(), 7u);
    EXPECT_EQ(desc()->GetDiskNumber(), 7);
    EXPECT_TRUE(d->gameVersionEdit()->isHex());

    // The modes are found again at the next start.
    general();
    // stop deletes the window and calls exitInstance, which writes the profile. The -change start
    // on the same file then finds the modes again.
    stop();
    ASSERT_TRUE(start({"-change", file}));
    EXPECT_EQ(general()->userStartEdit()->displayMode(), kDisplayDecimal);
    // User Align and Disk Number were never switched, so they show the modes they start in: hex
    // and decimal.
    EXPECT_EQ(general()->userAlignEdit()->displayMode(), kDisplayHex);
    EXPECT_TRUE(diskId()->gameVersionEdit()->isHex());
    EXPECT_EQ(diskId()->diskNumberEdit()->displayMode(), kDisplayDecimal);
}

TEST_F(PageTest, TheRadixSwitchAndNewMarkNothing) {
    GeneralTabbedPage* g = general();
    // Switching the radix changes only how the value is shown, so the description stays
    // unmodified. The real value change that follows does mark it.
    g->userStartEdit()->SetDisplayMode(kDisplayDecimal);
    g->userStartEdit()->SetDisplayMode(kDisplayHex);
    EXPECT_FALSE(desc()->IsModified());
    g->userStartEdit()->SetValue(0x40);
    ASSERT_TRUE(desc()->IsModified());
    // One scripted answer, IdNo, is given for the box OnFileNew shows on the modified description.
    // The same page object then stays current and shows the new description's user start.
    boxes.answers = {IdNo};
    dlg()->OnFileNew();
    EXPECT_FALSE(desc()->IsModified());
    EXPECT_EQ(g->userStartEdit()->GetValue(), static_cast<std::uint32_t>(desc()->GetUserStart()));
    EXPECT_EQ(dlg()->CurrentPage(), g);
}

TEST_F(PageTest, UserAlignRealignsFilesThatAreNotHandEditedUserStartDoesNot) {
    // level1.bin is marked hand-edited with alignment 0x1000, and the modified mark is cleared.
    // level2.bin starts at the default alignment of 0x20, and a new User Start leaves it there.
    ASSERT_TRUE(desc()->SetUserFile("data\\level1.bin", 5000, true, 0x1000));
    desc()->SetModified(false);
    EXPECT_EQ(alignmentOf("data\\level2.bin"), 0x20);
    GeneralTabbedPage* g = general();
    g->userStartEdit()->SetValue(0x100);
    EXPECT_EQ(alignmentOf("data\\level2.bin"), 0x20);
    // Typed as a user types it: the field keeps the keystrokes while the list realigns.
    NumEdit* align = g->userAlignEdit();
    align->setFocus();
    // Selecting everything first makes the keystrokes replace the whole text. In hex mode, "800"
    // reads as 0x800. Only files that are not hand-edited and have no extension alignment take the
    // new value.
    align->selectAll();
    QTest::keyClicks(align, QStringLiteral("800"));
    EXPECT_EQ(align->GetValue(), 0x800u);
    EXPECT_EQ(desc()->GetUserAlign(), 0x800);
    EXPECT_EQ(alignmentOf("data\\level2.bin"), 0x800);
    EXPECT_EQ(alignmentOf("boot.dol"), 0x800);
    EXPECT_EQ(alignmentOf("readme.txt"), 0x40);          // its extension's alignment
    EXPECT_EQ(alignmentOf("data\\level1.bin"), 0x1000);  // hand-edited
}

TEST_F(PageTest, TextsTheFieldsCannotShowStayUnlessEdited) {
    // An 80-character name and the lower-case short name "ab-1" cannot be shown by the fields as
    // they are. Editing another field and leaving the page must leave both untouched. Only typing
    // into the name field stores it, cut to 63 characters.
    const std::string longName(80, 'N');
    desc()->SetGameName(longName.c_str());
    desc()->SetGameShort("ab-1");
    desc()->SetModified(false);
    dlg()->RefreshViews();
    DiskIDTabbedPage* d = diskId();
    d->diskNumberEdit()->SetValue(9);
    general();
    EXPECT_EQ(desc()->GetGameName(), longName);
    EXPECT_STREQ(desc()->GetGameShort(), "ab-1");
    EXPECT_EQ(desc()->GetDiskNumber(), 9);
    d = diskId();
    d->gameNameEdit()->setCursorPosition(0);
    type(d->gameNameEdit(), "Q");
    EXPECT_EQ(std::string(desc()->GetGameName()).size(), 63u);
}

TEST_F(PageTest, StoreDoesNothingWhileTheMarkIsSet) {
    GeneralTabbedPage* g = general();
    // While the window's user data holds StoreBlockedMark, the page stores nothing. Once the mark
    // is cleared, an explicit Store writes the value the field already shows, 0x99.
    setWindowUserData(g, StoreBlockedMark);
    g->userStartEdit()->SetValue(0x99);
    EXPECT_NE(desc()->GetUserStart(), 0x99);
    setWindowUserData(g, 0);
    g->Store();
    EXPECT_EQ(desc()->GetUserStart(), 0x99);
}
