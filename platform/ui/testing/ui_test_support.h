// Helpers of the UI tests: act on the modal dialog that a call is about to run, a guard that keeps
// any test from hanging on a window left open, and screenshots for people to look at (when
// KIT_UI_SCREENSHOTS names a directory).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest {

// How long one test may keep a modal window open before the guard closes it and fails the test.
// Far above what any live test needs (its boxes end within milliseconds, the real time-out test
// within a second), so that a loaded machine never trips it; it is not a measure of speed.
inline constexpr int kGuardMilliseconds = 20000;

// The object that owns everything a test arms on the event loop (its pending actions and its
// guard); deleted when the test ends, so that nothing armed by one test can act in the next.
inline QPointer<QObject>& testScope() {
    static QPointer<QObject> scope;
    return scope;
}

// Closes every modal window and popup that is open: dialogs end with 2 (as Esc would) through
// QDialog::done, which no handler of the dialog can refuse; other windows are hidden.
inline int closeOpenModals() {
    int closed = 0;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        ++closed;
        if (closed > 100) break;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowModality() == Qt::NonModal) continue;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->QDialog::done(2);
        else
            w->hide();
        ++closed;
    }
    return closed;
}

// Installed by the test main: every test runs under a guard timer. When it fires while a modal
// window is still open, the test fails and the guard keeps closing modal windows (every 50 ms)
// until the test has ended, so that a test that opens box after box also comes to its end.
class ModalGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        delete testScope().data();
        auto* scope = new QObject;
        testScope() = scope;
        auto* watchdog = new QTimer(scope);
        watchdog->setObjectName(QStringLiteral("modalGuard"));
        watchdog->setInterval(kGuardMilliseconds);
        QObject::connect(watchdog, &QTimer::timeout, scope, [watchdog] {
            const int closed = closeOpenModals();
            if (closed > 0)
                ADD_FAILURE() << "a modal window was still open after " << kGuardMilliseconds
                              << " ms; the guard closed " << closed << " window(s)";
            watchdog->setInterval(50);
        });
        watchdog->start();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        delete testScope().data();
        testScope() = nullptr;
    }
};

// Restarts the current test's guard with another interval (the guard's own test uses a short one).
inline void restartGuard(int milliseconds) {
    if (QObject* scope = testScope().data())
        if (auto* watchdog = scope->findChild<QTimer*>(QStringLiteral("modalGuard"))) watchdog->start(milliseconds);
}

// Calls act with the active modal widget as soon as one is up (polled from a timer, a bounded
// number of times, and never after the test that armed it has ended); the call that opens the
// dialog runs after this is armed. If act returns without ending the dialog (a failed ASSERT
// inside it), the guard ends it.
inline void whenModal(const std::function<void(QWidget*)>& act) {
    auto* timer = new QTimer(testScope().data());
    timer->setInterval(1);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            return;
        }
        if (++*tries >= 2000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

inline void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("KIT_UI_SCREENSHOTS");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace uitest
