// Window placement, window titles and clipboard text.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// The top-left corner that centres a window rectangle w over a reference rectangle r (right and
// bottom exclusive): x = (r.left + r.right) / 2 - (w.width + 1) / 2, the same for y, each division
// rounding toward zero.
Size centeredTopLeft(const Rect& reference, const Rect& window);

// Where a saved window rectangle may be restored: only where the platform honours client-side
// positions (X11) and only when the rectangle intersects a screen.
bool canRestoreWindowRect(const Rect& rect);

// A window title with the characters Qt treats specially ("[*]") escaped.
QString escapeWindowTitle(const QString& title);
void setWindowTitleText(QWidget* window, const QString& title);

// The frame rectangle of a window in screen coordinates.
Rect windowRect(QWidget* window);

// A window's user value: one word a program keeps on a window (0 until set).
void setWindowUserData(QWidget* window, std::intptr_t value);
std::intptr_t windowUserData(const QWidget* window);

}  // namespace platform::ui

// Centres window over the client area of parent, or over the work area of the screen when parent
// is null; keeps its size and stacking and does not activate it. A null window does nothing.
void CenterWindow(platform::ui::WindowHandle window, platform::ui::WindowHandle parent);

// Puts text on the clipboard as plain text; false when text is null, true otherwise (also when no
// clipboard can be reached).
bool CopyTextToClipboard(const char* text, platform::ui::WindowHandle owner);

// A copy (array new) of the clipboard's plain text, or null when it holds no text.
char* GetClipboardText(platform::ui::WindowHandle owner);
