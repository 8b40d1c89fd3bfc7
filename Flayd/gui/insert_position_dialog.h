// "Insert Entries from buffer" (template 145): whether pasted entries go before or after the
// current entry. The modal result is 1 for "Before", 7 for "After" and 2 for "Cancel".
#pragma once

#include "platform/ui/dialog.h"

class InsertPositionDialog : public platform::ui::Dialog {
public:
    static constexpr int kBefore = 1;
    static constexpr int kAfter = 7;
    static constexpr int kCancel = 2;

    explicit InsertPositionDialog(QWidget* parent);
};
