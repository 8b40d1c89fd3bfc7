// Helpers of the UI tests: act on the modal dialog that a call is about to run, and save
// screenshots for people to look at (when KIT_UI_SCREENSHOTS names a directory).
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace uitest {

// Calls act with the active modal widget as soon as one is up (polled from a timer, a bounded
// number of times); the call that opens the dialog runs after this is armed.
inline void whenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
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

inline void screenshot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("KIT_UI_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace uitest
