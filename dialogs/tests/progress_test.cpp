/*
 * Exercises the progress dialog and the status-bar progress against a caller's int flag.
 * Constructing either resets the flag to 0, and cancelling by button or Esc sets it to 1. While
 * the dialog exists its owner is disabled; the owner is enabled and activated again once the
 * dialog is gone. The status-bar form places its bar in pane 0 after its text, and empties the
 * pane when it ends. On cancel it tells the application's main window kIdleMessageId.
 */
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/progress.h"
#include "platform/ui/application.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_fit.h"

using namespace platform::ui;

TEST(Progress, PositionsAreClampedAndHideCancelHidesIt) {
    int flag = 7;
    // With a null caption the title falls back to "Processing Progress"; the last argument 1
    // leaves Cancel hidden.
    CQvProgressDialog dialog(&flag, "Cutting entries to buffer ...", nullptr, nullptr, 1);
    EXPECT_EQ(flag, 0);
    ASSERT_TRUE(dialog.windowExists());
    auto* bar = dialog.window()->controlAs<QProgressBar>(kProgressBarId);
    ASSERT_NE(bar, nullptr);
    // Values above 100 are shown as 100, and the case -5 is expected to show 100 as well.
    const std::pair<int, int> cases[] = {{1, 1}, {55, 55}, {250, 100}, {-5, 100}, {100, 100}, {0, 0}};
    for (const auto& [pos, shown] : cases) {
        dialog.SetPos(pos);
        EXPECT_EQ(bar->value(), shown) << pos;
    }
    EXPECT_TRUE(dialog.window()->control(IdCancel)->isHidden());
    EXPECT_EQ(dialog.window()->itemText(kProgressTextId), QStringLiteral("Cutting entries to buffer ..."));
    EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("Processing Progress"));
    uitest::screenshot(dialog.window(), QStringLiteral("progress"));
}

TEST(Progress, CancelWorksWhileTheParentIsDisabled) {
    QWidget owner;
    owner.show();
    int flag = 0;
    CQvProgressDialog dialog(&flag, "Loading ...", "Open", &owner, 0);
    // Constructing the dialog disables its owner, yet its own Cancel button stays enabled.
    EXPECT_FALSE(owner.isEnabled());
    ASSERT_TRUE(dialog.windowExists());
    auto* cancel = dialog.window()->controlAs<QPushButton>(IdCancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("Open"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(dialog.windowExists());
    // Once the window has gone, SetPos and SetText are accepted without effect.
    dialog.SetPos(50);  // does nothing now
    dialog.SetText("x");
    EXPECT_TRUE(CQvProgressDialog::PumpMessages());
}

// The window whose operation the dialog showed is active again once the dialog has gone, also
// when the activation coming back to it was lost (as a window manager can lose it): it takes the
// next key without a click.
TEST(Progress, TheOwnersWindowIsActiveAgainAfterTheDialog) {
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    int flag = 0;
    CQvProgressDialog dialog(&flag, "Cutting entries to buffer ...", nullptr, &owner, 1);
    ASSERT_TRUE(dialog.windowExists());
    CQvProgressDialog::PumpMessages();
    // Clearing the active window imitates a window manager that lost the activation meant for the
    // owner.
    QApplication::setActiveWindow(nullptr);
    dialog.Close();
    // Activation may arrive asynchronously, so the test waits up to 5000 ms for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 5000));
    EXPECT_TRUE(owner.isEnabled());
}

TEST(Progress, EscInTheDialogCancels) {
    QWidget owner;
    int flag = 0;
    CQvProgressDialog dialog(&flag, "Saving ...", nullptr, &owner, 0);
    QTest::keyClick(dialog.window(), Qt::Key_Escape);
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(dialog.windowExists());
    EXPECT_TRUE(owner.isEnabled());
}

namespace {

class MainWindow : public QWidget, public StatusMessageTarget {
public:
    // Records every message id the status-bar progress sends to the main window.
    void setMessageString(unsigned id) override { messages.push_back(id); }
    std::vector<unsigned> messages;
};

}  // namespace

TEST(Progress, StatusBarBarPlacementAndEsc) {
    StatusBar status;
    status.resize(200 + 2 * 2 + 2, 24);  // one stretch pane of 200 pixels
    status.setPanes({200});
    ASSERT_EQ(status.paneRect(0).width(), 200);
    const QRect pane = status.paneRect(0);
    {
        int flag = 3;
        // With empty text and 30, the bar starts 60 pixels into the pane and runs to its right
        // edge.
        CQvProgressStatusBar progress(&flag, &status, "", 0, 30);
        EXPECT_EQ(flag, 0);
        ASSERT_NE(progress.progressControl(), nullptr);
        EXPECT_EQ(progress.progressControl()->geometry().left(), pane.left() + 60);
        EXPECT_EQ(progress.progressControl()->geometry().right(), pane.right());
    }
    {
        int flag = 0;
        CQvProgressStatusBar progress(&flag, &status, "Saving", 0, -1);
        QFontMetrics m(status.font());
        // With -1 the offset comes from the text: the width of "Saving" plus two average character
        // widths.
        EXPECT_EQ(progress.progressControl()->geometry().left(),
                  pane.left() + m.horizontalAdvance(QStringLiteral("Saving")) + 2 * m.averageCharWidth());
        EXPECT_EQ(status.paneText(0), QStringLiteral("Saving"));
    }
    EXPECT_EQ(status.paneText(0), QString());  // the destructor emptied the pane

    Application* app = Application::instance();
    MainWindow main;
    QWidget* previous = app->mainWindow();
    app->setMainWindow(&main);
    int flag = 0;
    CQvProgressStatusBar progress(&flag, &status, "Working", 0, -1);
    EXPECT_TRUE(progress.PumpMessages());
    EXPECT_EQ(flag, 0);
    // The press is picked up by PumpMessages while the key is down; the flag is checked only after
    // the release.
    QTest::keyPress(&status, Qt::Key_Escape);
    EXPECT_TRUE(progress.PumpMessages());
    QTest::keyRelease(&status, Qt::Key_Escape);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(progress.progressControl(), nullptr);
    EXPECT_EQ(status.paneText(0), QString());
    // Cancelling tells the main window exactly one message, kIdleMessageId.
    EXPECT_EQ(main.messages, std::vector<unsigned>{kIdleMessageId});
    app->setMainWindow(previous);
}

TEST(Progress, EveryTextOfTheTemplateShowsWhole) {
    // The template is checked with its own texts first, then with the longest text the editor puts
    // in it.
    Dialog dialog(ProgressDialogTemplate());
    for (const ClippedText& clipped : clippedTexts(dialog.controlWidgets()))
        ADD_FAILURE() << "\"" << clipped.text.toStdString() << "\" needs " << clipped.needed << " pixels, has "
                      << clipped.available;
    // The longest text the editor shows in it.
    dialog.setItemText(kProgressTextId, QStringLiteral("Cutting entries to buffer ..."));
    EXPECT_TRUE(clippedTexts(dialog.controlWidgets()).empty());
}
