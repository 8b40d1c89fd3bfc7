#include "platform/ui/command_target.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <QVariant>

#include "platform/ui/application.h"

namespace platform::ui {

void CommandUi::enable(bool on) {
    enabled_ = on;
    handled_ = true;
    if (action_) action_->setEnabled(on);
}

void CommandUi::setText(const QString& text) {
    handled_ = true;
    text_ = text;
    if (action_) action_->setText(text);
}

void CommandTarget::onCommandRange(int first, int last, Handler handler) {
    entries_.push_back(Entry{first, last, 0, [h = std::move(handler)](int id, int) { h(id); }, nullptr});
}

void CommandTarget::onNotify(int id, int code, NotifyHandler handler) {
    entries_.push_back(Entry{id, id, code, std::move(handler), nullptr});
}

void CommandTarget::onUpdateRange(int first, int last, UpdateHandler handler) {
    entries_.push_back(Entry{first, last, 0, nullptr, std::move(handler)});
}

bool CommandTarget::handleCommand(int id, int code) {
    for (const Entry& e : entries_) {
        if (e.handler && id >= e.first && id <= e.last && (e.code == kAnyCode || e.code == code)) {
            // Copy: the handler may change the table.
            NotifyHandler h = e.handler;
            h(id, code);
            return true;
        }
    }
    return false;
}

bool CommandTarget::onCommand(int id, int code) {
    if (handleCommand(id, code)) return true;
    return routeCommand(nextTarget(), id, code);
}

void CommandTarget::onMenuSelect(int, unsigned) {}

bool CommandTarget::hasCommand(int id, int code) const {
    for (const Entry& e : entries_)
        if (e.handler && id >= e.first && id <= e.last && (e.code == kAnyCode || e.code == code)) return true;
    return false;
}

bool CommandTarget::handleUpdate(CommandUi& ui) {
    for (const Entry& e : entries_) {
        if (e.update && ui.id() >= e.first && ui.id() <= e.last) {
            UpdateHandler h = e.update;
            h(ui);
            ui.markHandled();
            return true;
        }
    }
    return false;
}

CommandTarget* CommandTarget::nextTarget() const {
    Application* app = Application::instance();
    return app == this ? nullptr : app;
}

namespace {
// How deep one command may travel from target to target; a route that loops ends there.
constexpr int kMaxRouteDepth = 16;
int g_routeDepth = 0;
}  // namespace

bool routeCommand(CommandTarget* target, int id, int code) {
    if (!target || g_routeDepth >= kMaxRouteDepth) return false;
    struct Depth {
        Depth() { ++g_routeDepth; }
        ~Depth() { --g_routeDepth; }
    } depth;
    return target->onCommand(id, code);
}

bool routeUpdate(CommandTarget* target, CommandUi& ui) {
    for (int guard = 0; target && guard < 16; ++guard) {
        if (target->handleUpdate(ui)) return true;
        target = target->nextTarget();
    }
    return false;
}

bool hasCommandRoute(CommandTarget* target, int id) {
    for (int step = 0; target && step < kMaxRouteDepth; ++step) {
        if (target->hasCommand(id, 0)) return true;
        target = target->nextTarget();
    }
    return false;
}

namespace {

const char* const kTargetProperty = "kitCommandTarget";
// On a pop-up's own action: the id of the first item of its sub-menu.
const char* const kPopupFirstIdProperty = "kitPopupFirstId";

// What the menu's hooks are delivered on: the target itself when it is an object (a window), so
// that a hook queued for a window that has gone is dropped; else the menu.
QObject* hookContext(CommandTarget* target, QMenu* menu) {
    if (auto* object = dynamic_cast<QObject*>(target)) return object;
    return menu;
}

void reportSelection(QMenu* menu, CommandTarget* target, QAction* action) {
    unsigned flags = 0;
    int id = 0;
    if (action->isSeparator())
        flags = menu_select::Separator;
    else if (action->menu())
        flags = menu_select::Popup;
    else
        id = action->data().toInt();
    target->onMenuSelect(id, flags);
    // The menu loop goes idle once the selection has been shown.
    QTimer::singleShot(0, hookContext(target, menu), [target] { target->onMenuIdle(); });
}

void watchMenu(QMenu* menu, CommandTarget* target) {
    menu->setProperty(kTargetProperty, QVariant::fromValue(static_cast<void*>(target)));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { updateMenu(menu); });
    QObject::connect(menu, &QMenu::hovered, menu,
                     [menu, target](QAction* action) { reportSelection(menu, target, action); });
    // Closed: when no pop-up is open any more once this one has gone (moving from one menu of a
    // bar to the next, or into a sub-menu, is no close).
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, target] {
        QTimer::singleShot(0, hookContext(target, menu), [target] {
            if (!QApplication::activePopupWidget()) target->onMenuSelect(0, menu_select::Closed);
        });
    });
}

// How a chosen item reaches its target: at once, or posted to run once the menu's own handling of
// the click or key has ended.
enum class Delivery { Direct, Posted };

void deliverCommand(CommandTarget* target, int id, Delivery delivery) {
    if (delivery == Delivery::Direct) {
        routeCommand(target, id, 0);
        return;
    }
    // A context menu deletes itself when it closes, and a command that pumps messages (a progress
    // dialog, a modal dialog) would run that deletion while the menu is still inside its own
    // handler. Posted, the command runs after it, as the system's context menus post theirs; a
    // target window that has gone meanwhile gets nothing.
    QObject* context = dynamic_cast<QObject*>(target);
    if (!context) context = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        context, [target, id] { routeCommand(target, id, 0); }, Qt::QueuedConnection);
}

void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, CommandTarget* target, Delivery delivery) {
    for (const MenuItem& item : items) {
        if (!item.items.empty()) {
            QMenu* sub = menu->addMenu(item.text);
            sub->menuAction()->setProperty(kPopupFirstIdProperty, item.items.front().id);
            fillMenu(sub, item.items, target, delivery);
            watchMenu(sub, target);
            continue;
        }
        if (item.id == 0 && item.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setData(item.id);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [target, id, delivery] { deliverCommand(target, id, delivery); });
    }
}

QMenu* makeMenu(const std::vector<MenuItem>& items, CommandTarget* target, QWidget* parent, Delivery delivery) {
    auto* menu = new QMenu(parent);
    fillMenu(menu, items, target, delivery);
    watchMenu(menu, target);
    return menu;
}

}  // namespace

QMenu* buildMenu(const std::vector<MenuItem>& items, CommandTarget* target, QWidget* parent) {
    return makeMenu(items, target, parent, Delivery::Direct);
}

void updateMenu(QMenu* menu) {
    auto* target = static_cast<CommandTarget*>(menu->property(kTargetProperty).value<void*>());
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
            const int first = action->property(kPopupFirstIdProperty).toInt();
            if (first == 0 || first == -1) continue;
            CommandUi ui(first, action);
            routeUpdate(target, ui);  // never disabled for want of a handler
            continue;
        }
        const int id = action->data().toInt();
        CommandUi ui(id, action);
        if (routeUpdate(target, ui)) continue;
        action->setEnabled(id >= 0xF000 || hasCommandRoute(target, id));
    }
}

QMenu* popupContextMenu(const std::vector<MenuItem>& items, CommandTarget* target, const QPoint& globalPos,
                        QWidget* parent) {
    QMenu* menu = makeMenu(items, target, parent, Delivery::Posted);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
    return menu;
}

}  // namespace platform::ui
