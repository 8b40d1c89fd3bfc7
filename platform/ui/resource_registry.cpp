/*
 * Keeps two id-keyed tables, one of dialog templates and one of menu resources, each a
 * function-local static built on first use, so registration works from any start-up code whatever
 * the order of static initialisation. set replaces an id's entry, setDefault fills only an id that
 * has none, and find hands out a pointer into a value held on the heap.
 */
#include "platform/ui/resource_registry.h"

#include <map>
#include <memory>

namespace platform::ui {

namespace {

template <class T>
class Registry {
public:
    // Each value has its own unique_ptr, so a pointer from find keeps pointing at the same object
    // while other ids are added; registering this id again frees it.
    void set(int id, T value) { entries_[id] = std::make_unique<T>(std::move(value)); }
    void setDefault(int id, T value) {
        if (!entries_.count(id)) set(id, std::move(value));
    }
    const T* find(int id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second.get();
    }

private:
    std::map<int, std::unique_ptr<T>> entries_;
};

Registry<DialogSpec>& templates() {
    static Registry<DialogSpec> registry;
    return registry;
}

Registry<std::vector<MenuItem>>& menus() {
    static Registry<std::vector<MenuItem>> registry;
    return registry;
}

}  // namespace

void registerDialogTemplate(int id, DialogSpec spec) { templates().set(id, std::move(spec)); }

void addDefaultDialogTemplate(int id, DialogSpec spec) { templates().setDefault(id, std::move(spec)); }

const DialogSpec* findDialogTemplate(int id) { return templates().find(id); }

void registerMenuResource(int id, std::vector<MenuItem> menu) { menus().set(id, std::move(menu)); }

void addDefaultMenuResource(int id, std::vector<MenuItem> menu) { menus().setDefault(id, std::move(menu)); }

const std::vector<MenuItem>* findMenuResource(int id) { return menus().find(id); }

// Returns a copy of the pop-up's items; an unknown id or an index outside the bar gives an empty
// list, e.g. a bar of 2 pop-ups asked for popup 2 returns {}.
std::vector<MenuItem> menuResourcePopup(int id, int popup) {
    const std::vector<MenuItem>* menu = findMenuResource(id);
    if (!menu || popup < 0 || popup >= static_cast<int>(menu->size())) return {};
    return (*menu)[static_cast<std::size_t>(popup)].items;
}

}  // namespace platform::ui
