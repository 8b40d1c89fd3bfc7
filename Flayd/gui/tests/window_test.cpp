// The main window: its layout rules and size limits, the help chain of F1, the idle prompt, and a
// load that keeps the window disabled and holds a close back until it has ended.
#include <QApplication>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_help.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/general_tabbed_page.h"
#include "Flayd/gui/tabbed_dialog.h"
#include "dialogs/progress.h"
#include "editor_fixture.h"
#include "platform/ui/report_list.h"

using namespace editortest;
using namespace platform::ui;
using namespace flaydgui;

namespace {

// Returns the control's geometry in its parent's coordinates, so every rule below compares
// positions within the same window area.
QRect geometryOf(FlaydDlg* d, int id) { return d->control(id)->geometry(); }

}  // namespace

TEST_F(EditorTest, TheLayoutFollowsTheWindowAndStopsAtTheMinimumSize) {
    ASSERT_TRUE(start({}));
    FlaydDlg* d = dlg();
    const int mx = d->marginX, my = d->marginY, top = d->ClientTop();
    EXPECT_GT(mx, 0);
    EXPECT_GT(my, 0);
    Rect tab;
    d->GetHeaderTabSize(&tab);
    EXPECT_EQ(d->HeaderTab()->pos(), QPoint(mx, top + my));
    // The minimum track width is the tab's width plus four horizontal margins, two on each side; a
    // 400-pixel tab with mx 5 gives 420.
    EXPECT_EQ(d->minTrackRect.width(), tab.width() + 4 * mx);
    // The minimum bottom is measured from the client top: the list's top relative to it plus 20
    // vertical margins.
    EXPECT_EQ(d->minTrackRect.bottom, geometryOf(d, kUserFileListId).top() - top + 20 * my);
    EXPECT_EQ(d->minimumSize(), d->MinimumClientSize());

    // The rules at the present size.
    const QRect group = geometryOf(d, kUserFilesGroupId);
    const QRect update = geometryOf(d, kUpdateUserFilesId);
    const QRect browse = geometryOf(d, kBrowseDvdRootId);
    const QRect rootField = geometryOf(d, kDvdRootEditId);
    const QRect list = geometryOf(d, kUserFileListId);
    // QRect::right() is one less than left() plus width(), hence the +1 when comparing edges: the
    // update button ends two margins inside the group's right edge, and the browse button's right
    // edge meets the update button's left.
    EXPECT_EQ(group.right() + 1 - 2 * mx, update.right() + 1);
    EXPECT_EQ(browse.right() + 1, update.left());
    EXPECT_EQ(browse.top(), update.top());
    EXPECT_EQ(rootField.top(), update.top());
    // Both the root field and the list start three horizontal margins from the window's left edge.
    EXPECT_EQ(rootField.left(), 3 * mx);
    EXPECT_EQ(list.left(), 3 * mx);
    EXPECT_GT(list.top(), rootField.bottom());
    EXPECT_LT(list.bottom(), group.bottom());
    EXPECT_GT(group.top(), d->HeaderTab()->geometry().bottom());
    EXPECT_LE(group.bottom(), d->statusBar->geometry().top());

    // Wider and higher: the tab, the group, the field and the list follow; the buttons stay at
    // the group's right edge; the page keeps its place and size.
    const QRect page = d->CurrentPage()->geometry();
    const QRect tabBefore = d->HeaderTab()->geometry();
    // After growing by 200 by 100, the tab only widens, the root field widens by 200, the group
    // and the list grow by both amounts, and the two buttons shift right by the full 200.
    d->resize(d->size() + QSize(200, 100));
    EXPECT_EQ(d->HeaderTab()->width(), tabBefore.width() + 200);
    EXPECT_EQ(d->HeaderTab()->height(), tabBefore.height());
    EXPECT_EQ(geometryOf(d, kUserFilesGroupId).size(), group.size() + QSize(200, 100));
    EXPECT_EQ(geometryOf(d, kDvdRootEditId).width(), rootField.width() + 200);
    EXPECT_EQ(geometryOf(d, kUserFileListId).size(), list.size() + QSize(200, 100));
    EXPECT_EQ(geometryOf(d, kUpdateUserFilesId), update.translated(200, 0));
    EXPECT_EQ(geometryOf(d, kBrowseDvdRootId), browse.translated(200, 0));
    EXPECT_EQ(d->CurrentPage()->geometry(), page);

    // The grip square keeps the bottom-right corner; the status bar leaves it free.
    auto* grip = d->findChild<QSizeGrip*>(QStringLiteral("sizeGrip"));
    ASSERT_NE(grip, nullptr);
    // The grip must sit exactly on GripRect, whose bottom-right pixel is the window's last one at
    // (width-1, height-1).
    EXPECT_EQ(grip->geometry(), d->GripRect());
    EXPECT_EQ(d->GripRect().bottomRight(), QPoint(d->width() - 1, d->height() - 1));
    EXPECT_EQ(d->statusBar->geometry().right() + 1, d->GripRect().left());

    // Shrinking stops at the minimum.
    d->resize(10, 10);
    // A 10 by 10 request is clamped by the minimum size, which equals MinimumClientSize, so the
    // window lands exactly on it.
    EXPECT_EQ(d->size(), d->MinimumClientSize());
}

TEST_F(EditorTest, F1AsksHelpOfTheFocusedControlsWindow) {
    ASSERT_TRUE(start({}));
    FlaydDlg* d = dlg();
    // The window is made active so that setFocus takes effect, which the focus assertion below
    // needs before F1 is sent.
    d->activateWindow();
    QApplication::setActiveWindow(d);
    auto* page = dynamic_cast<GeneralTabbedPage*>(d->CurrentPage());
    ASSERT_NE(page, nullptr);
    const struct {
        QWidget* focus;
        unsigned long context;
    } cases[] = {
        {page->userStartEdit(), 0x20000 + 129},
        {d->control(kDvdRootEditId), 0x20000 + 1004},
        {d->control(kUserFileListId), 0x20000 + 1001},
        {d->HeaderTab()->tabBar(), 0x20000 + 1000},
    };
    // The request list is cleared for each case, so each focused control must yield exactly one
    // Context request carrying its own context.
    for (const auto& c : cases) {
        help.requests.clear();
        c.focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        QTest::keyClick(c.focus, Qt::Key_F1);
        ASSERT_EQ(help.requests.size(), 1u) << c.context;
        EXPECT_EQ(help.requests[0].command, HelpService::Command::Context);
        EXPECT_EQ(help.requests[0].context, c.context);
    }
    help.requests.clear();
    // The help-window command asks for the main window's context, and Help Topics issues a
    // Contents request.
    routeCommand(d, kCmdHelpWindow);
    routeCommand(d, kCmdHelpTopics);
    ASSERT_EQ(help.requests.size(), 2u);
    EXPECT_EQ(help.requests[0].context, 0x20000u + 102);
    EXPECT_EQ(help.requests[1].command, HelpService::Command::Contents);
}

// Runs without the editor fixture: HelpAnchor maps each context to an anchor of the help page, and
// a context with no section, 5 here, gives an empty anchor.
TEST(EditorHelp, ContextsOpenTheirSectionsOfTheHelpPage) {
    const struct {
        unsigned long context;
        const char* anchor;
    } cases[] = {
        {0x20000 + 102, "main-window"}, {0x20000 + 129, "general-page"},        {0x20000 + 130, "disk-id-page"},
        {0x20000 + 132, "bb2-page"},    {0x20000 + 133, "file-alignment-page"}, {0x20000 + 1004, "dvd-root"},
        {0x20000 + 1001, "user-files"}, {0x20000 + 4711, "graphical-editor"},   {5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpAnchor(c.context), c.anchor) << c.context;
    const std::string address = HelpAddress(HelpService::Command::Context, 0x20000 + 129);
    EXPECT_EQ(address.rfind("file:///", 0), 0u) << address;
    EXPECT_NE(address.find("/share/help/Flayd.html#general-page"), std::string::npos) << address;
    // Contents opens the graphical-editor section of the same page.
    EXPECT_NE(HelpAddress(HelpService::Command::Contents, 0).find("Flayd.html#graphical-editor"), std::string::npos);
}

TEST_F(EditorTest, ThirtyIdlePassesAfterRealInputBringThePromptBack) {
    ASSERT_TRUE(start({}));
    dlg()->SetStatusText("%s", "File saved.");
    FlaydApp::idleCount = 0;
    // With the count at zero, one pass short of kIdlePassesForPrompt leaves the status text alone;
    // rearmIdle lets each of these passes run.
    for (int pass = 1; pass < FlaydApp::kIdlePassesForPrompt; ++pass) {
        app->rearmIdle();
        app->runIdlePasses();
    }
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("File saved."));
    // A timer or a paint is no input: no pass runs.
    QTimerEvent timer(1);
    QCoreApplication::sendEvent(dlg(), &timer);
    dlg()->repaint();
    app->runIdlePasses();
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("File saved."));
    // A key press is real input, so the next idle pass restores the prompt and resets idleCount to
    // 0.
    QTest::keyClick(dlg(), Qt::Key_Shift);
    app->runIdlePasses();
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("Press F1 for Help"));
    EXPECT_EQ(FlaydApp::idleCount, 0);
}

TEST_F(EditorTest, ALoadKeepsTheWindowDisabledAndHoldsACloseBackUntilItEnds) {
    const std::string file = work.file("busy.vxq");
    ASSERT_TRUE(start({"-new", file, "-dr=" + root}));
    // Saves the new layout first, so that LoadFile below has this file to read.
    dlg()->OnFileSave();
    bool checked = false;
    // A zero-delay timer fires only once an event loop runs, which happens inside LoadFile while
    // its progress window is up; the checks run then.
    QTimer::singleShot(0, dlg(), [&] {
        FlaydDlg* d = dlg();
        ASSERT_NE(d->progress, nullptr);
        ASSERT_NE(d->progress->window(), nullptr);
        // Escape on the progress window must neither remove it nor re-enable the main window, and
        // a close during the load must not request the quit yet.
        QTest::keyClick(d->progress->window(), Qt::Key_Escape);
        EXPECT_NE(d->progress, nullptr);
        EXPECT_TRUE(d->progress->windowExists());
        EXPECT_FALSE(d->isEnabled());
        d->close();
        EXPECT_FALSE(app->quitRequested());
        checked = true;
    });
    // LoadFile returns after the load; checked proves the timer ran during it, and the window is
    // enabled again afterwards.
    EXPECT_TRUE(dlg()->LoadFile(file.c_str(), "Parsing input file ..."));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dlg()->isEnabled());
    EXPECT_FALSE(app->quitRequested());
    // The held-back close takes effect only once pending events are processed, so the quit is
    // requested only after this wait.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(EditorTest, AboutListsTheProgramAndTheLayoutLibraryWithTheirVersions) {
    ASSERT_TRUE(start({}));
    std::vector<std::pair<std::string, std::string>> rows;
    // whenModal runs the callback on the About box while it is modal: it reads both columns of
    // each row, saves a screenshot and presses Return so that routeCommand returns.
    uitest::whenModal([&rows](QWidget* modal) {
        auto* list = modal->findChild<ReportList*>(QStringLiteral("versionList"));
        ASSERT_NE(list, nullptr);
        for (int r = 0; r < list->rowCount(); ++r)
            rows.emplace_back(list->cellText(r, 0).toStdString(), list->cellText(r, 1).toStdString());
        uitest::screenshot(modal, QStringLiteral("flaydgui_about"));
        QTest::keyClick(modal, Qt::Key_Return);
    });
    routeCommand(dlg(), kCmdAppAbout);
    // No message box is shown besides the About box.
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(rows.size(), 2u);
    // The running program (here the test itself) and the layout library beside it.
    EXPECT_EQ(rows[0].first, "flayd_gui_test");
    // The second row names the library by a path relative to the program and must report a
    // version.
    EXPECT_EQ(rows[1].first, "../lib/libVXQ.so");
    EXPECT_NE(rows[1].second, "(no version)");
}
