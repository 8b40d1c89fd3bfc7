// A modeless dialog as a program's main window: what a frame window would give it.
//
// ModelessDialog: made with new, shown modeless, deletes itself when its window is destroyed;
// Enter and Esc close nothing.
//
// ModelessMainWnd: a status bar along the bottom (a permanent pane that menus never clear; pane 0
// stretches) and a tool bar along the top (empty without buttons, but still taking its room); the
// template's controls move down by the room the tool bar takes and the window grows by both bars.
// Menu prompts: while a menu built for the window is open the item under the cursor is tracked
// and its string-table text, if any, shown; when the menu closes "the idle message" (string
// 57345) comes back. Menus and bars are enabled through the command routing. Help commands: F1
// (57670) runs the window help chain, 57667 and 57671 open the help finder. Closing the window
// ends the application's message loop with 0.
#pragma once

#include <QIcon>
#include <QPointer>

#include <cstdarg>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class QToolButton;

namespace platform::ui {

// The framework's bar ids and idle message.
inline constexpr int kStatusBarId = 0xE801;
inline constexpr int kToolBarId = 0xE800;

class ModelessDialog : public Dialog {
public:
    ModelessDialog();
    // Builds the window from the registered template and shows it modeless (without parent).
    bool Create(int templateId);

protected:
    void onOK() override {}
    void onCancel() override {}
};

// A status bar that lives in a dialog. Each pane shows the text of its indicator id (0: an empty,
// stretching pane); on idle the panes with an id are updated through the dialog's routing.
class DlgStatusBar : public StatusBar {
public:
    explicit DlgStatusBar(QWidget* parent);
    void setIndicators(const unsigned* ids, int count);
    // Idle update (only while visible and inside a window): update handlers may set a pane's
    // text; with disableIfNoHandler a pane without one is emptied.
    void idleUpdate(CommandTarget* target, bool disableIfNoHandler);

private:
    std::vector<unsigned> ids_;
};

// A tool bar that lives in a dialog: buttons with the command ids of the button array (0: a
// gap), their images cut from one bitmap strip (16 pixels each), enabled on idle through the
// dialog's routing.
class DlgToolBar : public QWidget {
public:
    explicit DlgToolBar(QWidget* parent);
    void setButtons(const unsigned* ids, int count, unsigned bitmapId, CommandTarget* target);
    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    QToolButton* button(int index) const;
    // The room the bar takes at the top of the window.
    int preferredHeight() const;
    void idleUpdate(CommandTarget* target, bool disableIfNoHandler);

private:
    std::vector<std::pair<unsigned, QToolButton*>> buttons_;
};

class ModelessMainWnd : public ModelessDialog, public IdleUpdateTarget, public StatusMessageTarget {
public:
    ModelessMainWnd();
    ~ModelessMainWnd() override;

    // Keeps the arrays (they must outlive the window), takes the icon registered under the
    // template's id, builds the window from the template and shows it modeless (with `shown` false
    // it is left hidden: Dialog::createModeless). False when the template is missing.
    bool Create(int templateId, const unsigned* indicators, int indicatorCount, const unsigned* buttons,
                int buttonCount, unsigned bitmapId, bool shown = true);

    // The formatted text (printf rules) becomes the status text, bounded at 255 bytes (cut at a
    // character boundary), and is shown at once. Nothing while the window or the status bar is
    // gone.
    void SetStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetStatusTextV(const char* format, va_list arguments);
    // The string-table text becomes the status text (an id without text changes nothing).
    void SetStatusTextId(unsigned stringId);
    // Shows the string-table text of a prompt id (when it has one) and makes it the tracked and
    // the last id; returns the previous last id.
    unsigned OnSetMessageString(unsigned id);
    QString statusText() const;

    // Places the bars over the window's width (the tool bar at the top, the status bar at the
    // bottom); runs on every resize.
    void repositionBars();

    unsigned trackingId = 0;
    unsigned lastMessageId = 0;
    QPointer<DlgStatusBar> statusBar;
    QPointer<DlgToolBar> toolBar;
    QIcon icon;

    // The bounded status text of a formatted text.
    static std::string boundedStatusText(const char* format, va_list arguments);

    // The window's table first (a derived window's entries win), then the help commands, then
    // the dialog's handling.
    bool onCommand(int id, int code) override;
    bool hasCommand(int id, int code) const override;
    using ModelessDialog::onCommand;

    // Menu prompts (the rules above) and the idle update of the bars.
    void onMenuSelect(int itemId, unsigned flags) override;
    void onMenuIdle() override;
    void onIdleUpdate() override;
    void setMessageString(unsigned stringId) override { OnSetMessageString(stringId); }

protected:
    bool onInitDialog() override;
    void onClose() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const unsigned* indicators_ = nullptr;
    int indicatorCount_ = 0;
    const unsigned* buttons_ = nullptr;
    int buttonCount_ = 0;
    unsigned bitmapId_ = 0;
};

}  // namespace platform::ui
