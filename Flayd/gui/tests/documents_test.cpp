// Document commands: the title and its mark, Save greyed until a change, New, Open and close on a
// modified description with each answer, failed loads and saves, the recent-file list.
#include <QAction>
#include <QMenu>
#include <QWindow>

#include <sys/stat.h>

#include <filesystem>

#include "Flayd/gui/disk_id_tabbed_page.h"
#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/general_tabbed_page.h"
#include "Flayd/gui/recent_file_list.h"
#include "Flayd/gui/user_file_list.h"
#include "editor_fixture.h"
#include "platform/testing/file_contents.h"
#include "platform/ui/profile.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/string_edit.h"

using namespace editortest;
using namespace platform::ui;

namespace {

// The File menu as the window's menu bar builds it, after its update pass.
struct FileMenu {
    explicit FileMenu(FlaydDlg* dlg) : menu(buildMenu(menuResourcePopup(flaydgui::kMainMenu, 0), dlg, nullptr)) {
        updateMenu(menu.get());
    }
    QAction* item(int id) const {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == id) return a;
        return nullptr;
    }
    std::unique_ptr<QMenu> menu;
};

}  // namespace

class DocumentTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        first = work.file("first.vxq");
        second = work.file("second.vxq");
        ASSERT_TRUE(start({"-new", second, "-dr=" + root, "-gn=Second"}));
        dlg()->OnFileSave();
        ASSERT_TRUE(start({"-new", first, "-dr=" + root, "-gn=First"}));
        dlg()->OnFileSave();
        ASSERT_FALSE(desc()->IsModified());
        boxes.shown.clear();
    }
    // A change as the user makes it: a keystroke in the Disk ID page's game name.
    void edit() {
        dlg()->HeaderTab()->setCurrentIndex(1);
        auto* page = dynamic_cast<DiskIDTabbedPage*>(dlg()->CurrentPage());
        ASSERT_NE(page, nullptr);
        page->gameNameEdit()->setFocus();
        page->gameNameEdit()->handleChar(QLatin1Char('Z'));
        ASSERT_TRUE(desc()->IsModified());
    }
    std::string first, second;
};

TEST_F(DocumentTest, TheTitleCarriesTheMarkWhileModifiedAndShowsNamesLiterally) {
    EXPECT_EQ(dlg()->TitleText().toStdString(), "Quorvane DVD File Layout Description Editor - [" + first + "]");
    edit();
    EXPECT_EQ(dlg()->TitleText().toStdString(), "Quorvane DVD File Layout Description Editor - [" + first + " *]");
    // A name holding Qt's placeholder shows as it is.
    dlg()->fileName = "odd[*]name.vxq";
    dlg()->UpdateTitle();
    ASSERT_NE(dlg()->windowHandle(), nullptr);
    EXPECT_TRUE(dlg()->windowHandle()->title().contains(QStringLiteral("odd[*]name.vxq *]")))
        << dlg()->windowHandle()->title().toStdString();
}

TEST_F(DocumentTest, SaveIsGreyedUntilAChangeAndTopicsAlwaysEnabled) {
    {
        FileMenu menu(dlg());
        ASSERT_NE(menu.item(flaydgui::kCmdFileSave), nullptr);
        EXPECT_FALSE(menu.item(flaydgui::kCmdFileSave)->isEnabled());
        EXPECT_TRUE(menu.item(flaydgui::kCmdFileSaveAs)->isEnabled());
        EXPECT_TRUE(menu.item(flaydgui::kCmdFileNew)->isEnabled());
    }
    edit();
    FileMenu menu(dlg());
    EXPECT_TRUE(menu.item(flaydgui::kCmdFileSave)->isEnabled());
}

TEST_F(DocumentTest, NewOpenAndCloseOnAModifiedDescriptionFollowTheAnswer) {
    const std::string savedFirst = kit_test::readFile(first);
    enum Command { New, Open, Close };
    const struct {
        Command command;
        int answer;
        bool changesFile;  // the description is replaced (New, Open) or the program ends (Close)
        bool savesFirst;
    } cases[] = {
        {New, IdCancel, false, false},   {New, IdNo, true, false},   {New, IdYes, true, true},
        {Open, IdCancel, false, false},  {Open, IdNo, true, false},  {Open, IdYes, true, true},
        {Close, IdCancel, false, false}, {Close, IdNo, true, false}, {Close, IdYes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " answer " << c.answer);
        work.write("first.vxq", savedFirst);
        ASSERT_TRUE(start({"-change", first}));
        dlg()->OnFileSave();
        edit();
        boxes.shown.clear();
        boxes.answers = {c.answer};
        if (c.command == Open) choosers.fileAnswers = {second};
        if (c.command == New) dlg()->OnFileNew();
        if (c.command == Open) dlg()->OnFileOpen();
        if (c.command == Close) dlg()->OnAppExit();
        ASSERT_GE(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Save");
        EXPECT_EQ(boxes.shown[0].text, c.command == Close
                                           ? "File has been changed.\nDo you want to save it before exiting?"
                                           : "File has been changed.\nDo you want to save it?");
        EXPECT_EQ(boxes.shown[0].type, mb::YesNoCancel | mb::IconExclamation);
        EXPECT_EQ(kit_test::readFile(first) != savedFirst, c.savesFirst);
        if (c.command == Close) {
            EXPECT_EQ(app->quitRequested(), c.changesFile);
            continue;
        }
        if (!c.changesFile) {
            EXPECT_EQ(dlg()->fileName, first);
            EXPECT_TRUE(desc()->IsModified());
            continue;
        }
        EXPECT_FALSE(desc()->IsModified());
        EXPECT_EQ(dlg()->fileName, c.command == New ? "Untitle.vxq" : second);
        EXPECT_STRNE(desc()->GetGameName(), "FirstZ");
        if (c.command == Open) {
            EXPECT_STREQ(desc()->GetGameName(), "Second");
        }
        EXPECT_TRUE(dlg()->TitleText().endsWith(c.command == New ? QStringLiteral("[Untitle.vxq]")
                                                                 : QString::fromStdString("[" + second + "]")));
    }
}

TEST_F(DocumentTest, TheListShowsARowPerEntryOfEveryDescriptionItIsGiven) {
    // A layout of two entries from a DVD root of one file, beside first's six.
    const std::string smallRoot = work.makeDir("smallroot");
    work.makeFile("smallroot/x.bin", 5);
    const std::string small = work.file("small.vxq");
    ASSERT_TRUE(start({"-new", small, "-dr=" + smallRoot}));
    dlg()->OnFileSave();
    ASSERT_TRUE(start({}));
    const auto rowsFollow = [&](int expected) {
        EXPECT_EQ(desc()->GetUserFileCount(), expected);
        EXPECT_EQ(dlg()->UserFiles()->rowCount(), desc()->GetUserFileCount());
    };
    rowsFollow(0);
    // Open from an empty start, then a shorter file, through the file chooser.
    choosers.fileAnswers = {first, small};
    dlg()->OnFileOpen();
    rowsFollow(6);
    dlg()->OnFileOpen();
    rowsFollow(2);
    dlg()->OnFileNew();
    rowsFollow(0);
    // The recent-file list holds small, then first.
    routeCommand(dlg(), flaydgui::kCmdRecentFileFirst + 1);
    ASSERT_EQ(dlg()->fileName, first);
    rowsFollow(6);
    // A file that does not load brings the one before back, rows and all.
    boxes.answers = {IdOk};
    EXPECT_FALSE(dlg()->OpenFile(work.file("missing.vxq").c_str()));
    rowsFollow(6);
}

TEST_F(DocumentTest, YesActsAsCancelWhenTheSaveFails) {
    ASSERT_TRUE(start({"-change", first}));
    edit();
    // The file's directory goes: the save cannot write.
    dlg()->fileName = work.file("gone/first.vxq");
    for (int command : {flaydgui::kCmdFileNew, flaydgui::kCmdFileOpen, flaydgui::kCmdAppExit}) {
        SCOPED_TRACE(command);
        boxes.shown.clear();
        boxes.answers = {IdYes};
        choosers.fileAnswers = {second};
        routeCommand(dlg(), command);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, "Cannot save file");
        EXPECT_TRUE(desc()->IsModified());
        EXPECT_STREQ(desc()->GetGameName(), "FirstZ");
        EXPECT_FALSE(app->quitRequested());
    }
}

TEST_F(DocumentTest, SaveRightAfterNewWritesUntitledIntoTheCurrentDirectory) {
    dlg()->OnFileNew();
    dlg()->OnFileSave();
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("File not changed."));
    EXPECT_FALSE(std::filesystem::exists(work.file("Untitle.vxq")));
    edit();
    dlg()->OnFileSave();
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("File saved."));
    EXPECT_TRUE(std::filesystem::exists(work.file("Untitle.vxq")));
}

TEST_F(DocumentTest, SaveAsNamesTheNewFileAndAFailedOneKeepsTheEdits) {
    // Enough entries that reading the saved file back runs its progress pump many more times than
    // the idle passes that bring the help prompt back.
    for (int i = 0; i < 60; ++i) work.makeFile("dvdroot/many/f" + std::to_string(i) + ".bin", 10);
    ASSERT_TRUE(desc()->SetUserFile("many", 0, false, 0));
    edit();
    const std::string copy = work.file("copy.vxq");
    choosers.fileAnswers = {copy};
    dlg()->OnFileSaveAs();
    ASSERT_EQ(choosers.fileRequests.size(), 1u);
    EXPECT_TRUE(choosers.fileRequests[0].save);
    EXPECT_EQ(choosers.fileRequests[0].defaultExtension, "vxq");
    EXPECT_EQ(choosers.fileRequests[0].initialName, first);
    EXPECT_EQ(dlg()->fileName, copy);
    EXPECT_EQ(app->recentFiles()[0], copy);
    EXPECT_FALSE(desc()->IsModified());
    EXPECT_STREQ(desc()->GetGameName(), "FirstZ");
    EXPECT_EQ(dlg()->statusText().toStdString(), "File saved as " + copy + ".");
    EXPECT_EQ(dlg()->UserFiles()->rowCount(), desc()->GetUserFileCount());

    // Save as into a directory that does not exist: the edits and the name stay.
    edit();
    choosers.fileAnswers = {work.file("nowhere/x.vxq")};
    boxes.shown.clear();
    dlg()->OnFileSaveAs();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Cannot save file");
    EXPECT_EQ(dlg()->fileName, copy);
    EXPECT_TRUE(desc()->IsModified());
    EXPECT_STREQ(desc()->GetGameName(), "FirstZZ");
    EXPECT_TRUE(dlg()->TitleText().endsWith(QStringLiteral(" *]")));
}

// A layout its owner made read-only is kept by Save and by Save as (which the tests may run as
// root, who could write it all the same): the save failure's box, the file as it was, the edits and
// the name where they were.
TEST_F(DocumentTest, AReadOnlyLayoutIsKeptBySaveAndSaveAs) {
    const std::string before = kit_test::readFile(first);
    const std::string secondBefore = kit_test::readFile(second);
    std::filesystem::permissions(first, std::filesystem::perms(0444));
    std::filesystem::permissions(second, std::filesystem::perms(0444));
    edit();
    dlg()->OnFileSave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Cannot save file");
    EXPECT_EQ(boxes.shown[0].caption, first);

    choosers.fileAnswers = {second};
    dlg()->OnFileSaveAs();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "Cannot save file");
    EXPECT_EQ(boxes.shown[1].caption, second);

    EXPECT_EQ(kit_test::readFile(first), before);
    EXPECT_EQ(kit_test::readFile(second), secondBefore);
    EXPECT_EQ(dlg()->fileName, first);
    EXPECT_TRUE(desc()->IsModified());
    EXPECT_STREQ(desc()->GetGameName(), "FirstZ");
    EXPECT_TRUE(dlg()->TitleText().endsWith(QStringLiteral(" *]")));
}

// Save as onto a FIFO: no layout file, so the save fails at once with its box (nothing waits for a
// reader), the FIFO stays a FIFO and the edits and the name stay.
TEST_F(DocumentTest, SaveAsOntoAFifoFailsAndLeavesIt) {
    edit();
    const std::string fifo = work.file("fifo.vxq");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    choosers.fileAnswers = {fifo};
    dlg()->OnFileSaveAs();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Cannot save file");
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(dlg()->fileName, first);
    EXPECT_TRUE(desc()->IsModified());
}

TEST_F(DocumentTest, FilesThatDoNotLoadSayWhyAndTheCurrentFileComesBack) {
    const std::string revision2 = work.write("rev2.vxq", "[General]\r\nFileRevision=0x2\r\n");
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {revision2, "Invalid VXQ File Revision \"2\"."},
        {work.file("missing.vxq"), "Cannot open file"},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        EXPECT_FALSE(dlg()->OpenFile(c.path.c_str()));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].caption, c.path);
        EXPECT_EQ(boxes.shown[0].type, mb::IconExclamation);
        EXPECT_EQ(dlg()->fileName, first);
        EXPECT_STREQ(desc()->GetGameName(), "First");
        EXPECT_EQ(app->recentFiles()[0], first);
    }
}

TEST_F(DocumentTest, RecentFilesOpenFromTheMenuAndADeletedOneLeavesIt) {
    // Started on second, then first: first is the newest entry.
    ASSERT_GE(app->recentFiles().GetCount(), 2);
    EXPECT_EQ(app->recentFiles()[0], first);
    EXPECT_EQ(app->recentFiles()[1], second);
    {
        FileMenu menu(dlg());
        QAction* entry = menu.item(flaydgui::kCmdRecentFileFirst + 1);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isVisible());
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_EQ(entry->text().toStdString(), "&2 " + second);
        EXPECT_FALSE(menu.item(flaydgui::kCmdRecentFileFirst + 3)->isVisible());
    }
    routeCommand(dlg(), flaydgui::kCmdRecentFileFirst + 1);
    EXPECT_EQ(dlg()->fileName, second);
    EXPECT_EQ(app->recentFiles()[0], second);

    std::filesystem::remove(first);
    routeCommand(dlg(), flaydgui::kCmdRecentFileFirst + 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, first);
    EXPECT_EQ(app->recentFiles().GetCount(), 1);
    EXPECT_EQ(app->recentFiles()[0], second);

    // Written at exit, read at the next start.
    stop();
    ASSERT_TRUE(start({}));
    ASSERT_EQ(app->recentFiles().GetCount(), 1);
    EXPECT_EQ(app->recentFiles()[0], second);
    FileMenu menu(dlg());
    EXPECT_TRUE(menu.item(flaydgui::kCmdRecentFileFirst)->isEnabled());
    EXPECT_FALSE(menu.item(flaydgui::kCmdRecentFileFirst + 1)->isVisible());
}

TEST(RecentFileList, AddsAtTheTopWithoutDuplicatesKeepsFourAndRemovesEntries) {
    RecentFileList list(4);
    for (const char* path : {"/a", "/b", "/c", "/b", "/d", "/e"}) list.Add(path);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], "/e");
    EXPECT_EQ(list[1], "/d");
    EXPECT_EQ(list[2], "/b");
    EXPECT_EQ(list[3], "/c");
    list.Remove(1);
    list.Remove(7);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[1], "/b");
    EXPECT_EQ(RecentFileList::MenuText(0, "/x/R&D.vxq"), "&1 /x/R&&D.vxq");
    const std::string longPath = "/home/user/" + std::string(80, 'd') + "/layout.vxq";
    EXPECT_EQ(RecentFileList::MenuText(2, longPath), "&3 /home/.../layout.vxq");
}

TEST(RecentFileList, AnEmptyListShowsTheGreyedPlaceholder) {
    RecentFileList list(4);
    QAction first, other;
    CommandUi ui0(flaydgui::kCmdRecentFileFirst, &first), ui2(flaydgui::kCmdRecentFileFirst + 2, &other);
    list.UpdateMenu(ui0, flaydgui::kCmdRecentFileFirst);
    list.UpdateMenu(ui2, flaydgui::kCmdRecentFileFirst);
    EXPECT_EQ(first.text(), QStringLiteral("Recent File"));
    EXPECT_FALSE(first.isEnabled());
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(other.isVisible());
}
