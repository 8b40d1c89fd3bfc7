/*
 * Tests the modeless main window built from a registered dialog template, with a tool bar above
 * the template's controls and a status bar below them. A fixture registers the templates and the
 * idle status string, creates the window with one pane and no tool buttons, and deletes it on exit
 * only while it still exists. The tests check that the window is deleted exactly once however it
 * ends, and the layout of the bars. They also cover Return and Escape, the status prompts of menu
 * items and the tracked message id, and the limits on status text. The rest covers how closing
 * ends the application loop, help requests from F1 and the help commands, and idle updates of tool
 * buttons and panes through command routing.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/application.h"
#include "platform/ui/modeless_main_wnd.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/static_text.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/testing/ui_test_support.h"
#include "test_templates.h"

using namespace platform::ui;

namespace {

// Help contexts are built from these ids as kHelpContextBase plus the template id.
constexpr int kMainTemplate = 7300;
constexpr int kPageTemplate = 7301;

DialogSpec mainSpec() {
    // The template has edit 1004, an Update button and a default OK button; it is also shown as a
    // plain Dialog, so positions can be compared with the main window's.
    DialogSpec spec = uitest::makeFontDialog(ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame, "Main", 200, 90);
    spec.controls = {
        makeControl(1004, ControlKind::Edit, "", 8, 8, 120, 12, ws::Border | ws::TabStop),
        makeControl(1048, ControlKind::Button, "Update", 140, 7, 50, 14, ws::TabStop),
        makeControl(1, ControlKind::Button, "OK", 140, 30, 50, 14, bs::DefPushButton | ws::TabStop),
    };
    return spec;
}

// Each fixture calls this itself so that it does not depend on the order the tests run in; the
// string for kIdleMessageId is the text the status bar returns to when idle.
void registerTemplates() {
    registerDialogTemplate(kMainTemplate, mainSpec());
    DialogSpec page = uitest::pageTemplate(100, 30);
    page.controls = {makeControl(1006, ControlKind::Edit, "", 4, 4, 60, 12, ws::Border | ws::TabStop)};
    registerDialogTemplate(kPageTemplate, page);
    setStringResource(kIdleMessageId, QStringLiteral("Press F1 for Help"));
}

// A main window whose deletions are counted.
class CountedWindow : public ModelessMainWnd {
public:
    // Reset before each ending so that every run counts only its own deletions.
    static inline int deleted = 0;
    ~CountedWindow() override { ++deleted; }
};

class RecordingHelp : public HelpService {
public:
    // Keeps each help request in the order it arrived, so the F1 chain can be compared as a whole.
    void showHelp(Command command, unsigned long context) override { shown.emplace_back(command, context); }
    std::vector<std::pair<Command, unsigned long>> shown;
};

// One status pane with id 0.
const unsigned kOnePane[] = {0};

struct MainWindow {
    // QPointer turns null if the window deletes itself, so the destructor's delete then acts on
    // null and does nothing.
    QPointer<ModelessMainWnd> window = new ModelessMainWnd;
    MainWindow() {
        registerTemplates();
        // The arguments are the template, the panes and their count, then no tool buttons, a count
        // of 0 and no bitmap.
        EXPECT_TRUE(window->Create(kMainTemplate, kOnePane, 1, nullptr, 0, 0));
    }
    ~MainWindow() { delete window.data(); }
    ModelessMainWnd* operator->() { return window.data(); }
};

}  // namespace

TEST(MainWindow, ASelfDeletingMainWindowIsDeletedOnceInEitherOrder) {
    registerTemplates();
    enum class Ending { DeletesItselfFirst, DeletedByRun, DeferredDeleteAfterTheLoop };
    // Each ending runs its own Application, with the window deleted in a different way.
    for (const Ending ending : {Ending::DeletesItselfFirst, Ending::DeletedByRun, Ending::DeferredDeleteAfterTheLoop}) {
        class App : public Application {
        public:
            Ending ending{};
            QPointer<CountedWindow> window;
            bool initInstance() override {
                window = new CountedWindow;
                window->Create(kMainTemplate, kOnePane, 1, nullptr, 0, 0);
                setMainWindow(window);
                QTimer::singleShot(0, [this] {
                    // destroyWindow deletes the window at once, so the QPointer is null and the
                    // loop has to be ended with requestQuit.
                    if (ending == Ending::DeletesItselfFirst) window->destroyWindow();  // deletes it now
                    // deleteLater only queues the deletion, so the window is still alive and is
                    // closed below; the queued deletion is run after the loop.
                    if (ending == Ending::DeferredDeleteAfterTheLoop) window->deleteLater();
                    if (window)
                        window->close();  // ends the loop with 0
                    else
                        requestQuit(0);
                });
                return true;
            }
        };
        CountedWindow::deleted = 0;
        int code = -1;
        {
            App app;
            app.ending = ending;
            code = app.run();
            // In every ending, the application has let go of its main window once run returns.
            EXPECT_EQ(app.mainWindow(), nullptr);
            EXPECT_TRUE(app.window.isNull());
        }
        // Runs any deletion queued by deleteLater, so the count below includes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(code, 0) << int(ending);
        // The window is deleted exactly once, whether by itself, by run or by the queued delete.
        EXPECT_EQ(CountedWindow::deleted, 1) << int(ending);
    }
}

TEST(MainWindow, BarsTakeTheirRoomAndTheControlsMoveBelowAnEmptyToolBar) {
    Dialog plain(mainSpec());
    const QPoint editAt = plain.control(1004)->pos();
    MainWindow w;
    ASSERT_TRUE(w->statusBar);
    ASSERT_TRUE(w->toolBar);
    EXPECT_EQ(w->toolBar->buttonCount(), 0);
    // A tool bar with no buttons still takes its preferred height, and the template's controls
    // move down by that much.
    const int top = w->toolBar->preferredHeight();
    EXPECT_GT(top, 0);
    EXPECT_EQ(w->control(1004)->pos(), editAt + QPoint(0, top));
    // The window's height is the plain dialog's plus the tool bar's and the status bar's, with the
    // status bar spanning the full width along the bottom edge.
    EXPECT_EQ(w->height(), plain.height() + top + w->statusBar->height());
    EXPECT_EQ(w->statusBar->geometry().bottom(), w->height() - 1);
    EXPECT_EQ(w->statusBar->width(), w->width());
    EXPECT_EQ(w->statusBar->property("kitId").toInt(), kStatusBarId);
    EXPECT_EQ(w->statusText(), QStringLiteral("Press F1 for Help"));
    // The first status text comes from the idle string resource.
    EXPECT_EQ(w->lastMessageId, kIdleMessageId);
    uitest::screenshot(w.window.data(), QStringLiteral("modeless_main_wnd"));
}

TEST(MainWindow, EnterAndEscCloseNothing) {
    MainWindow w;
    // Neither key closes the window, although the template has a default OK button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(w->control(1004), key);
        EXPECT_TRUE(w->isVisible()) << key;
    }
}

TEST(MainWindow, MenuPromptsShowWhileTheMenuIsOpenAndTheIdleTextComesBack) {
    MainWindow w;
    // Only 57601 gets a prompt string; 57600 has none.
    setStringResource(57601, QStringLiteral("Opens a layout"));
    w->onCommand(57600, [](int) {});
    w->onCommand(57601, [](int) {});
    w->SetStatusText("File saved.");
    QMenu* menu = buildMenu({{57600, QStringLiteral("New"), {}}, {57601, QStringLiteral("Open ..."), {}}},
                            w.window.data(), w.window.data());
    menu->popup(w->mapToGlobal(QPoint(10, 10)));
    // Item 57600 has no prompt, so the status text stays as it was, yet its id is still tracked.
    menu->setActiveAction(menu->actions()[0]);  // no prompt for New: the text stays
    QApplication::processEvents();
    EXPECT_EQ(w->statusText(), QStringLiteral("File saved."));
    EXPECT_EQ(w->trackingId, 57600u);
    menu->setActiveAction(menu->actions()[1]);
    QApplication::processEvents();
    EXPECT_EQ(w->statusText(), QStringLiteral("Opens a layout"));
    // Once the menu closes, the idle text and the idle id are both restored.
    menu->hide();
    QApplication::processEvents();
    EXPECT_EQ(w->statusText(), QStringLiteral("Press F1 for Help"));
    EXPECT_EQ(w->trackingId, kIdleMessageId);
    delete menu;
}

TEST(MainWindow, MenuSelectionRulesForTheTrackedId) {
    MainWindow w;
    struct Case {
        int item;
        unsigned flags;
        unsigned expected;
    };
    // Separators, popups, menu bar breaks and item 0 all track 0; the other rows give the id each
    // expects.
    const Case cases[] = {
        {57603, 0, 57603},
        {0, 0, 0},
        {57603, menu_select::Separator, 0},
        {4, menu_select::Popup, 0},
        {57603, menu_select::MenuBarBreak, 0},
        {0xF060, 0, 0xEF06},  // a system command's prompt
        {0xF1F0, 0, 0xF1F0},
    };
    for (const Case& c : cases) {
        // Setting the tracked id to 0 before each case keeps every result independent of the one
        // before.
        w->OnSetMessageString(0);
        w->onMenuSelect(c.item, c.flags);
        EXPECT_EQ(w->trackingId, c.expected) << c.item << " " << c.flags;
    }
}

TEST(MainWindow, StatusTextsAreBoundedAndNeedTheirWindows) {
    MainWindow w;
    w->SetStatusText("File saved as %s.", "E:\\dvd\\a.vxq");
    EXPECT_EQ(w->statusText(), QStringLiteral("File saved as E:\\dvd\\a.vxq."));
    // 300 characters: the first 255 bytes, and never half a character.
    const std::string path(300, 'p');
    // 300 characters are cut to the first 255.
    w->SetStatusText("%s", path.c_str());
    EXPECT_EQ(w->statusText().size(), 255);
    // 254 ASCII bytes followed by a two-byte é: a cut at 255 bytes would split the é, so it is
    // dropped whole and 254 characters remain.
    const std::string accented = std::string(254, 'a') + "\xC3\xA9" + "zz";
    w->SetStatusText("%s", accented.c_str());
    EXPECT_EQ(w->statusText().toUtf8().toStdString(), std::string(254, 'a'));
    // An id: its text, or nothing when it has none; the tracked ids stay.
    w->OnSetMessageString(0);
    setStringResource(7399, QStringLiteral("Verifying ..."));
    w->SetStatusTextId(7399);
    EXPECT_EQ(w->statusText(), QStringLiteral("Verifying ..."));
    // An id with no string leaves the text as it was.
    w->SetStatusTextId(7398);
    EXPECT_EQ(w->statusText(), QStringLiteral("Verifying ..."));
    // Setting text by id does not change the tracked id.
    EXPECT_EQ(w->trackingId, 0u);
    // OnSetMessageString returns the id tracked before it, so the pair of calls shows 0, then the
    // idle id.
    EXPECT_EQ(w->OnSetMessageString(kIdleMessageId), 0u);
    EXPECT_EQ(w->OnSetMessageString(0), kIdleMessageId);
    EXPECT_EQ(w->statusText(), QStringLiteral("Press F1 for Help"));
    // The status bar gone (the window being destroyed): nothing happens.
    delete w->statusBar.data();
    w->SetStatusText("%s", "late");
    w->SetStatusTextId(7399);
    EXPECT_EQ(w->statusText(), QString());
}

TEST(MainWindow, ClosingEndsTheLoopWithZero) {
    // The nested Application must restore this instance when it is destroyed.
    Application* previous = Application::instance();
    {
        Application app;
        MainWindow w;
        // Closing the main window requests the quit, and the exit code is 0.
        w->close();
        EXPECT_TRUE(app.quitRequested());
        EXPECT_EQ(app.exitInstance(), 0);
    }
    EXPECT_EQ(Application::instance(), previous);
    // Outside the loop, the request ends nothing else: a dialog shown afterwards runs its loop.
    Dialog later(mainSpec());
    bool ran = false;
    // The callback ends the modal dialog with IdOk; getting IdOk back shows that the earlier quit
    // request did not end this loop.
    uitest::whenModal([&](QWidget* modal) {
        ran = true;
        static_cast<Dialog*>(modal)->endDialog(IdOk);
    });
    EXPECT_EQ(later.doModal(), IdOk);
    EXPECT_TRUE(ran);
}

TEST(MainWindow, HelpCommandsAndTheF1Chain) {
    RecordingHelp help;
    Application::instance()->setHelpService(&help);
    MainWindow w;
    Dialog page(kPageTemplate, w.window.data());
    page.createModeless();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.data()));
    page.control(1006)->setFocus();
    // F1 in the page's edit reports the page template's context, and F1 in the main window's edit
    // reports the main template's.
    QTest::keyClick(page.control(1006), Qt::Key_F1);
    w->control(1004)->setFocus();
    QTest::keyClick(w->control(1004), Qt::Key_F1);
    w->sendCommand(kHelpFinderCommand);
    w->sendCommand(kDefaultHelpCommand);
    // The service is unset before help goes out of scope.
    Application::instance()->setHelpService(nullptr);
    using C = HelpService::Command;
    EXPECT_EQ(help.shown, (std::vector<std::pair<C, unsigned long>>{{C::Context, kHelpContextBase + kPageTemplate},
                                                                    {C::Context, kHelpContextBase + kMainTemplate},
                                                                    {C::Finder, 0},
                                                                    {C::Finder, 0}}));
    page.destroyWindow();
}

TEST(MainWindow, BarsAreUpdatedThroughTheRoutingWhenIdle) {
    registerTemplates();
    // The tool button images are cut from this bitmap, registered as 7310.
    QPixmap strip(32, 15);
    strip.fill(Qt::darkCyan);
    registerBitmap(7310, strip);
    const unsigned panes[] = {0, 7311};
    const unsigned buttons[] = {57600, 0, 57601};
    setStringResource(7311, QStringLiteral("CAP"));
    QPointer<ModelessMainWnd> w = new ModelessMainWnd;
    w->onCommand(57600, [](int) {});
    int opened = 0;
    w->onCommand(57601, [&](int) { ++opened; });
    // This update handler disables the Open button whenever bars are updated.
    w->onUpdate(57601, [](CommandUi& ui) { ui.enable(false); });
    ASSERT_TRUE(w->Create(kMainTemplate, panes, 2, buttons, 3, 7310));
    // The 0 in buttons makes no button, so three entries give two buttons.
    ASSERT_EQ(w->toolBar->buttonCount(), 2);
    EXPECT_FALSE(w->toolBar->button(0)->icon().isNull());
    EXPECT_GT(w->control(1004)->y(), w->toolBar->button(0)->geometry().bottom());
    w->onIdleUpdate();
    EXPECT_TRUE(w->toolBar->button(0)->isEnabled());
    EXPECT_FALSE(w->toolBar->button(1)->isEnabled());
    // Pane 7311 has a string, "CAP", but no update handler, so the idle update empties it.
    EXPECT_EQ(w->statusBar->paneText(1), QString());  // no handler for the pane: emptied
    w->onUpdate(7311, [](CommandUi& ui) { ui.setText(QStringLiteral("NUM")); });
    w->onIdleUpdate();
    EXPECT_EQ(w->statusBar->paneText(1), QStringLiteral("NUM"));
    // A handler that does nothing keeps the action enabled, so the click reaches the command
    // handler.
    w->onUpdate(57601, [](CommandUi&) {});
    w->toolBar->button(1)->defaultAction()->setEnabled(true);
    w->toolBar->button(1)->click();
    EXPECT_EQ(opened, 1);
    delete w.data();
}
