// What the main window keeps of its header pages, owned by the main window, which a page finds
// through its parent window: the current page, the area pages are placed at, and the page
// templates in tab order.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/ui_types.h"

class QWidget;
class TabbedDialog;

struct HeaderPageState {
    static constexpr int kPageCount = 4;

    // The current header page; null before the first.
    TabbedDialog* page = nullptr;
    // The tab control's display area in the main window's client pixels; fixed at start.
    platform::ui::Rect pageArea;
    // The templates 129 (General), 130 (Disk ID), 132 (BB2), 133 (File Alignment).
    const platform::ui::DialogSpec* templates[kPageCount] = {};

    // The state attached to a main window (null when it has none).
    static HeaderPageState* Of(const QWidget* mainWindow);
};
