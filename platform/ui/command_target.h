// Commands routed by numeric id. A window's table answers first, then the application's. Each
// table entry covers an id range and has a handler, an update handler (run when a menu opens, or
// on idle for bars), or both. Notifications of controls (clicked, text changed, tab changed)
// arrive as commands with the control's id and a code (ui_types.h, namespace notify).
//
// One path for every command: menus, tool buttons and controls all call the target's onCommand,
// which a window may override; the base runs the table, then passes the command on.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace platform::ui {

// What an update handler may change of a menu item, a bar button or a pane.
class CommandUi {
public:
    explicit CommandUi(int id, QAction* action = nullptr) : id_(id), action_(action) {}
    int id() const { return id_; }
    void enable(bool on = true);
    void setText(const QString& text);
    bool enabled() const { return enabled_; }
    // The text an update handler set (bars' panes read it); null when none was set.
    const QString& text() const { return text_; }
    bool handled() const { return handled_; }
    void markHandled() { handled_ = true; }
    QAction* action() const { return action_; }

private:
    int id_;
    QAction* action_;
    bool enabled_ = true;
    bool handled_ = false;
    QString text_;
};

// Flags of a menu selection (what the window learns while the user moves through a menu).
namespace menu_select {
inline constexpr unsigned Separator = 0x800;
inline constexpr unsigned Popup = 0x10;
inline constexpr unsigned MenuBreak = 0x40;
inline constexpr unsigned MenuBarBreak = 0x20;
inline constexpr unsigned Closed = 0xFFFF;  // the whole menu has closed
}  // namespace menu_select

// Any notification code (for table entries that take every code).
inline constexpr int kAnyCode = -1;

class CommandTarget {
public:
    using Handler = std::function<void(int id)>;
    using NotifyHandler = std::function<void(int id, int code)>;
    using UpdateHandler = std::function<void(CommandUi& ui)>;

    virtual ~CommandTarget() = default;

    // Command (notification code Clicked, which menus and buttons send) for one id or a range.
    void onCommand(int id, Handler handler) { onCommandRange(id, id, std::move(handler)); }
    void onCommandRange(int first, int last, Handler handler);
    // Notification with a given code (kAnyCode: every code).
    void onNotify(int id, int code, NotifyHandler handler);
    void onUpdate(int id, UpdateHandler handler) { onUpdateRange(id, id, std::move(handler)); }
    void onUpdateRange(int first, int last, UpdateHandler handler);

    // The one entry of every command and notification: the target's table, then the next target.
    // Windows override it to act on commands before or instead of their table.
    virtual bool onCommand(int id, int code);
    // Runs this target's table handler for (id, code); true when one ran.
    bool handleCommand(int id, int code);
    // Runs this target's update handler; true when one ran (ui is marked handled).
    virtual bool handleUpdate(CommandUi& ui);
    // Whether this target handles the command itself (its table; an onCommand override that
    // handles ids of its own answers for them here too).
    virtual bool hasCommand(int id, int code) const;

    // The user moved through a menu built for this target: the item under the cursor and its
    // flags (menu_select), or flags Closed when the menu has gone. Then, once the menu has
    // nothing more to do, onMenuIdle. The base does nothing.
    virtual void onMenuSelect(int itemId, unsigned flags);
    virtual void onMenuIdle() {}

    // Where a command goes when this target does not handle it (the application by default).
    virtual CommandTarget* nextTarget() const;

private:
    struct Entry {
        int first;
        int last;
        int code;
        NotifyHandler handler;
        UpdateHandler update;
    };
    std::vector<Entry> entries_;
};

// Sends (id, code) to target's onCommand (which passes it along nextTarget()); true when a
// handler ran. A route that loops back on itself ends after a bounded number of steps.
bool routeCommand(CommandTarget* target, int id, int code = 0);
// Whether a handler for the command exists along the route from target.
bool hasCommandRoute(CommandTarget* target, int id);
// Routes an update; true when a handler ran. Without one, ui stays enabled and unhandled.
bool routeUpdate(CommandTarget* target, CommandUi& ui);

// A menu described by a table. id 0 with empty text is a separator; an item with sub-items is a
// pop-up.
struct MenuItem {
    int id = 0;
    QString text;
    std::vector<MenuItem> items;
};

// Builds a menu whose items send their ids to target's onCommand. When the menu (or a pop-up
// inside it) is about to show, its items are updated through target's routing: a separator is
// skipped; a pop-up item is updated through the id of the first item of its sub-menu (unless that
// id is 0 or -1) and is never disabled for want of a handler; any other item without an update
// handler is enabled when a command handler exists along the route, else disabled (system
// commands from 0xF000 up are never disabled that way). While the menu is open the target hears
// onMenuSelect and onMenuIdle. The menu keeps its target: context menus act on the window they
// were opened for.
QMenu* buildMenu(const std::vector<MenuItem>& items, CommandTarget* target, QWidget* parent);
// Runs the update pass of a menu built by buildMenu (what opening it does).
void updateMenu(QMenu* menu);
// Builds the menu and opens it at a screen position; returns the menu (deleted when it closes).
// Its items' commands are posted: they run once the menu has finished with the click or key that
// chose them, so a command may pump messages or open dialogs.
QMenu* popupContextMenu(const std::vector<MenuItem>& items, CommandTarget* target, const QPoint& globalPos,
                        QWidget* parent);

}  // namespace platform::ui
