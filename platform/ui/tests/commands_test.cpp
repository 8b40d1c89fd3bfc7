#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

using namespace platform::ui;

namespace {

// A window target whose next target is a given one (the application in the program).
class Window : public CommandTarget {
public:
    explicit Window(CommandTarget* next) : next_(next) {}
    CommandTarget* nextTarget() const override { return next_; }

private:
    CommandTarget* next_;
};

}  // namespace

TEST(Commands, WindowFirstThenApplication) {
    CommandTarget app;
    Window window(&app);
    std::vector<std::string> log;
    window.onCommand(10, [&](int) { log.push_back("window 10"); });
    app.onCommand(10, [&](int) { log.push_back("app 10"); });
    app.onCommandRange(57616, 57631, [&](int id) { log.push_back("app recent " + std::to_string(id - 57616)); });
    window.onNotify(20, notify::Changed, [&](int, int) { log.push_back("window changed 20"); });

    EXPECT_TRUE(routeCommand(&window, 10));
    EXPECT_TRUE(routeCommand(&window, 57618));
    EXPECT_FALSE(routeCommand(&window, 20, notify::Clicked));
    EXPECT_TRUE(routeCommand(&window, 20, notify::Changed));
    EXPECT_FALSE(routeCommand(&window, 99));
    EXPECT_EQ(log, (std::vector<std::string>{"window 10", "app recent 2", "window changed 20"}));
}

TEST(Commands, MenuUpdateHandlersRunWhenTheMenuOpens) {
    CommandTarget app;
    Window window(&app);
    bool canSave = false;
    window.onCommand(1, [](int) {});
    window.onUpdate(1, [&](CommandUi& ui) { ui.enable(canSave); });
    app.onCommand(2, [](int) {});
    // 3 has no handler anywhere: greyed. 0xF060 is a system command: never greyed.
    QMenu* menu = buildMenu({{1, QStringLiteral("&Save"), {}},
                             {0, QString(), {}},
                             {2, QStringLiteral("&About"), {}},
                             {3, QStringLiteral("&None"), {}},
                             {0xF060, QStringLiteral("Close"), {}}},
                            &window, nullptr);
    auto action = [&](int id) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == id) return a;
        return static_cast<QAction*>(nullptr);
    };
    QMetaObject::invokeMethod(menu, "aboutToShow");
    EXPECT_FALSE(action(1)->isEnabled());
    EXPECT_TRUE(action(2)->isEnabled());
    EXPECT_FALSE(action(3)->isEnabled());
    EXPECT_TRUE(action(0xF060)->isEnabled());
    canSave = true;
    menu->popup(QPoint(10, 10));
    EXPECT_TRUE(action(1)->isEnabled());
    int about = 0;
    app.onCommand(2, [&](int) { ++about; });
    action(2)->trigger();
    EXPECT_EQ(about, 0);  // the first handler of 2 along the route ran, not the later one
    menu->hide();
    delete menu;
}

TEST(Idle, TimerEventsDoNotRearmButInputDoes) {
    class CountingApp : public Application {
    public:
        bool onIdle(long count) override {
            if (count == 0) ++passes;
            return count < 2;
        }
        int passes = 0;
    };
    // The test main's application object steps aside for this one while it lives.
    Application* previous = Application::instance();
    {
        CountingApp app;
        app.rearmIdle();
        app.runIdlePasses();
        EXPECT_EQ(app.passes, 1);
        // Timers (a caret blink) keep firing: no further passes.
        QTimer blink;
        int ticks = 0;
        QObject::connect(&blink, &QTimer::timeout, [&] { ++ticks; });
        blink.start(1);
        while (ticks < 5) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        blink.stop();
        app.runIdlePasses();
        EXPECT_EQ(app.passes, 1);
        EXPECT_FALSE(app.idleArmed());
        // A key press is real input.
        QWidget target;
        QTest::keyClick(&target, Qt::Key_A);
        EXPECT_TRUE(app.idleArmed());
        app.runIdlePasses();
        EXPECT_EQ(app.passes, 2);
        // The pump always runs them.
        EXPECT_TRUE(Application::pumpMessages());
        EXPECT_EQ(app.passes, 3);
    }
    EXPECT_EQ(Application::instance(), previous);
}

TEST(Idle, KeysHeldDownAreTracked) {
    Application* app = Application::instance();
    ASSERT_NE(app, nullptr);
    QWidget target;
    QTest::keyPress(&target, Qt::Key_Escape);
    EXPECT_TRUE(app->isKeyDown(Qt::Key_Escape));
    QTest::keyRelease(&target, Qt::Key_Escape);
    EXPECT_FALSE(app->isKeyDown(Qt::Key_Escape));
}

namespace {

DialogSpec plainSpec() {
    DialogSpec spec;
    spec.cx = 120;
    spec.cy = 60;
    spec.controls = {makeControl(100, ControlKind::Button, "Go", 7, 7, 50, 14, ws::TabStop)};
    return spec;
}

// A dialog that takes its commands in an onCommand override, as windows of the kit do.
class OverridingDialog : public Dialog {
public:
    OverridingDialog() : Dialog(plainSpec()) {}
    bool onCommand(int id, int code) override {
        log.emplace_back(id, code);
        if (id == 500) return true;
        return Dialog::onCommand(id, code);
    }
    bool hasCommand(int id, int code) const override { return id == 500 || Dialog::hasCommand(id, code); }
    std::vector<std::pair<int, int>> log;
};

QAction* actionWithId(QMenu* menu, int id) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toInt() == id) return a;
    return nullptr;
}

}  // namespace

TEST(Commands, MenuCommandsAndControlNotificationsTakeTheSamePath) {
    OverridingDialog dialog;
    QMenu* menu = buildMenu({{500, QStringLiteral("Own"), {}}, {501, QStringLiteral("None"), {}}}, &dialog, &dialog);
    updateMenu(menu);
    EXPECT_TRUE(actionWithId(menu, 500)->isEnabled());  // handled by the override: not greyed
    EXPECT_FALSE(actionWithId(menu, 501)->isEnabled());
    actionWithId(menu, 500)->trigger();
    QTest::mouseClick(dialog.control(100), Qt::LeftButton);
    EXPECT_EQ(dialog.log, (std::vector<std::pair<int, int>>{{500, 0}, {100, notify::Clicked}}));
    delete menu;
}

namespace {

// A window that is a command target, as the editor's lists are.
class TargetWidget : public QWidget, public CommandTarget {
public:
    TargetWidget() { resize(200, 100); }
};

// Clicks the item of an open context menu with the mouse.
void clickItem(QMenu* menu, int id) {
    QAction* action = actionWithId(menu, id);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

}  // namespace

TEST(Commands, AContextMenuCommandRunsOnceTheMenuHasFinishedWithTheClick) {
    TargetWidget window;
    window.show();
    QPointer<QMenu> openMenu;
    int runs = 0;
    bool menuOpen = true;
    window.onCommand(600, [&](int) {
        ++runs;
        menuOpen = openMenu && openMenu->isVisible();
        // A command may pump messages (a progress dialog) while the menu is going.
        Application::pumpMessages();
    });
    openMenu =
        popupContextMenu({{600, QStringLiteral("Cut"), {}}}, &window, window.mapToGlobal(QPoint(10, 10)), &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(openMenu));
    clickItem(openMenu, 600);
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(menuOpen);

    // The window goes before its command is delivered: nothing runs.
    auto* gone = new TargetWidget;
    gone->show();
    gone->onCommand(601, [&](int) { ++runs; });
    openMenu = popupContextMenu({{601, QStringLiteral("Paste"), {}}}, gone, gone->mapToGlobal(QPoint(10, 10)), gone);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(openMenu));
    clickItem(openMenu, 601);
    delete gone;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
}

TEST(Commands, PopupItemsFollowTheirFirstItemAndAreNeverGreyedForWantOfAHandler) {
    CommandTarget app;
    Window window(&app);
    bool recentEnabled = false;
    window.onCommand(57616, [](int) {});
    window.onUpdate(57616, [&](CommandUi& ui) { ui.enable(recentEnabled); });
    QMenu* menu = buildMenu({{0, QStringLiteral("&Recent"), {{57616, QStringLiteral("File1"), {}}}},
                             {0, QStringLiteral("&Nothing"), {{777, QStringLiteral("Unhandled"), {}}}},
                             {0, QString(), {}},
                             {0, QStringLiteral("&Empty first"), {{0, QString(), {}}, {2, QStringLiteral("x"), {}}}}},
                            &window, nullptr);
    std::vector<QAction*> popups;
    for (QAction* a : menu->actions())
        if (a->menu()) popups.push_back(a);
    ASSERT_EQ(popups.size(), 3u);
    updateMenu(menu);
    EXPECT_FALSE(popups[0]->isEnabled());  // its first item's update handler said so
    EXPECT_TRUE(popups[1]->isEnabled());   // no handler: still enabled
    EXPECT_TRUE(popups[2]->isEnabled());   // first item a separator: not updated
    recentEnabled = true;
    updateMenu(menu);
    EXPECT_TRUE(popups[0]->isEnabled());
    delete menu;
}

TEST(Commands, RoutesThatLoopEndAndUpdateTextsReachPanes) {
    // Two targets that pass commands to each other.
    class Loop : public CommandTarget {
    public:
        CommandTarget* next = nullptr;
        CommandTarget* nextTarget() const override { return next; }
    };
    Loop a, b;
    a.next = &b;
    b.next = &a;
    EXPECT_FALSE(routeCommand(&a, 42));
    EXPECT_FALSE(hasCommandRoute(&a, 42));
    b.onUpdate(42, [](CommandUi& ui) { ui.setText(QStringLiteral("NUM")); });
    CommandUi ui(42);
    EXPECT_TRUE(routeUpdate(&a, ui));
    EXPECT_EQ(ui.text(), QStringLiteral("NUM"));
}
