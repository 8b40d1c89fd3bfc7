#include "platform/ui/command_target.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QVariant>

#include "platform/ui/application.h"

namespace platform::ui {

void CommandUi::enable(bool on) {
    enabled_ = on;
    handled_ = true;
    if (action_) action_->setEnabled(on);
}

void CommandUi::setCheck(int state) {
    checked_ = state;
    handled_ = true;
    if (action_) {
        action_->setCheckable(true);
        action_->setChecked(state != 0);
    }
}

void CommandUi::setText(const QString& text) {
    handled_ = true;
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

bool routeCommand(CommandTarget* target, int id, int code) {
    for (int guard = 0; target && guard < 16; ++guard) {
        if (target->handleCommand(id, code)) return true;
        target = target->nextTarget();
    }
    return false;
}

bool routeUpdate(CommandTarget* target, CommandUi& ui) {
    for (int guard = 0; target && guard < 16; ++guard) {
        if (target->handleUpdate(ui)) return true;
        target = target->nextTarget();
    }
    return false;
}

static bool hasRoute(CommandTarget* target, int id) {
    for (int guard = 0; target && guard < 16; ++guard) {
        if (target->hasCommand(id, 0)) return true;
        target = target->nextTarget();
    }
    return false;
}

static const char* const kTargetProperty = "kitCommandTarget";

static void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, CommandTarget* target) {
    for (const MenuItem& item : items) {
        if (!item.items.empty()) {
            QMenu* sub = menu->addMenu(item.text);
            sub->setProperty(kTargetProperty, QVariant::fromValue(static_cast<void*>(target)));
            fillMenu(sub, item.items, target);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] { updateMenu(sub); });
            continue;
        }
        if (item.id == 0 && item.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setData(item.id);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [target, id] { routeCommand(target, id, 0); });
    }
}

QMenu* buildMenu(const std::vector<MenuItem>& items, CommandTarget* target, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setProperty(kTargetProperty, QVariant::fromValue(static_cast<void*>(target)));
    fillMenu(menu, items, target);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { updateMenu(menu); });
    return menu;
}

void updateMenu(QMenu* menu) {
    auto* target = static_cast<CommandTarget*>(menu->property(kTargetProperty).value<void*>());
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu()) continue;
        const int id = action->data().toInt();
        CommandUi ui(id, action);
        if (routeUpdate(target, ui)) continue;
        action->setEnabled(id >= 0xF000 || hasRoute(target, id));
    }
}

QMenu* popupContextMenu(const std::vector<MenuItem>& items, CommandTarget* target, const QPoint& globalPos,
                        QWidget* parent) {
    QMenu* menu = buildMenu(items, target, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
    return menu;
}

}  // namespace platform::ui
