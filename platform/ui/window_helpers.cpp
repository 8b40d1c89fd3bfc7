/*
 * Helpers that place, title and tag Qt widgets, and that move plain text between C strings and the
 * Qt clipboard. Rectangles are Rect values with exclusive right and bottom edges: windowRect
 * builds one from a widget's frame, and CenterWindow passes it with a reference rectangle (the
 * parent's client area or a screen's available area) to centeredTopLeft, then moves the widget
 * there. Titles pass through escapeWindowTitle before Qt sees them. Clipboard text crosses as
 * UTF-8, and GetClipboardText hands back a buffer the caller frees with delete[].
 */
#include "platform/ui/window_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWidget>

#include <new>

#include <cstring>

namespace platform::ui {

Size centeredTopLeft(const Rect& r, const Rect& w) {
    // The window's width counts one extra pixel because the right edge is exclusive; for r =
    // {0,0,800,600} and w = {0,0,300,200}, x = 400 - 301/2 = 250 and y = 300 - 201/2 = 200.
    const int x = (r.left + r.right) / 2 - (w.right - w.left + 1) / 2;
    const int y = (r.top + r.bottom) / 2 - (w.bottom - w.top + 1) / 2;
    return Size{x, y};
}

bool canRestoreWindowRect(const Rect& rect) {
    // Only the X11 platform is accepted; on every other Qt platform plugin the saved rectangle is
    // never restored.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    const QRect wanted(rect.left, rect.top, rect.width(), rect.height());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(wanted)) return true;
    return false;
}

QString escapeWindowTitle(const QString& title) {
    QString out = title;
    // Doubling each "[*]" keeps Qt from taking it as the placeholder for the window's modified
    // mark.
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

void setWindowTitleText(QWidget* window, const QString& title) {
    if (window) window->setWindowTitle(escapeWindowTitle(title));
}

Rect windowRect(QWidget* window) {
    if (!window) return Rect{};
    const QRect g = window->frameGeometry();
    // right and bottom are left + width and top + height, so they lie just outside the frame, as
    // Rect expects.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

namespace {
// The value is kept as a Qt dynamic property under this name, so it lives and dies with the
// widget.
const char* const kUserDataProperty = "kitUserData";
}

void setWindowUserData(QWidget* window, std::intptr_t value) {
    if (window) window->setProperty(kUserDataProperty, static_cast<qlonglong>(value));
}

std::intptr_t windowUserData(const QWidget* window) {
    if (!window) return 0;
    // A window with no value set yields an invalid QVariant, which converts to 0.
    return static_cast<std::intptr_t>(window->property(kUserDataProperty).toLongLong());
}

}  // namespace platform::ui

void CenterWindow(platform::ui::WindowHandle window, platform::ui::WindowHandle parent) {
    using namespace platform::ui;
    if (!window) return;
    Rect reference;
    if (parent) {
        const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
        // The parent's client area is mapped to global coordinates so that it compares with
        // windowRect, which is in screen coordinates.
        reference = Rect{origin.x(), origin.y(), origin.x() + parent->width(), origin.y() + parent->height()};
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        // With no screen at all the window is centred over a fixed 800 by 600 area at the origin.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        reference = Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    }
    const Size corner = centeredTopLeft(reference, windowRect(window));
    // move() places the frame's top-left corner for a top-level window.
    window->move(corner.cx, corner.cy);
}

bool CopyTextToClipboard(const char* text, platform::ui::WindowHandle) {
    if (!text) return false;
    // The bytes are read as UTF-8; with no clipboard the text is dropped and true is still
    // returned.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromUtf8(text));
    return true;
}

char* GetClipboardText(platform::ui::WindowHandle) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return nullptr;
    const QMimeData* data = clipboard->mimeData();
    // The MIME data is checked first so that a clipboard holding only non-text data yields null
    // rather than an empty string.
    if (!data || !data->hasText()) return nullptr;
    const QByteArray bytes = clipboard->text().toUtf8();
    // One byte more than the UTF-8 length leaves room for the terminator; a failed allocation
    // gives null instead of throwing.
    char* copy = new (std::nothrow) char[static_cast<std::size_t>(bytes.size()) + 1];
    if (!copy) return nullptr;
    std::memcpy(copy, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    copy[bytes.size()] = '\0';
    return copy;
}
