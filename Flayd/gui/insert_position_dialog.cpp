/*
 * Only After needs a handler; Before and Cancel use the template's OK and Cancel ids.
 */
#include "Flayd/gui/insert_position_dialog.h"

#include "Flayd/gui/list_resources.h"

InsertPositionDialog::InsertPositionDialog(QWidget* parent) : Dialog(flaydgui::kInsertPositionTemplate, parent) {
    onCommand(flaydgui::kInsertAfterId, [this](int) { endDialog(kAfter); });
}
