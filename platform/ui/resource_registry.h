// The program's dialog templates and menus by number, as a program's resources are: a program
// registers its tables at start-up, and dialogs, pages and context menus load them by id. A
// library registers its defaults only where the program has none.
#pragma once

#include <vector>

#include "platform/ui/command_target.h"
#include "platform/ui/dialog_template.h"

namespace platform::ui {

void registerDialogTemplate(int id, DialogSpec spec);
// Adds the template unless the id has one already.
void addDefaultDialogTemplate(int id, DialogSpec spec);
// The template of an id, or null; the pointer stays valid until the id is registered again.
const DialogSpec* findDialogTemplate(int id);

// A menu resource: a bar of pop-ups (each MenuItem with items); context menus use one pop-up.
void registerMenuResource(int id, std::vector<MenuItem> menu);
void addDefaultMenuResource(int id, std::vector<MenuItem> menu);
const std::vector<MenuItem>* findMenuResource(int id);
// The items of the pop-up at index `popup` of a menu resource; empty when there is none.
std::vector<MenuItem> menuResourcePopup(int id, int popup = 0);

}  // namespace platform::ui
