// A text field of a fixed number of characters on the masked edit: kind 0 takes letters, 1 letters
// and digits, 2 any character (any other kind is taken as 2). It takes over a dialog's edit
// control by id; callers read it with getData, trimmed or not as they need.
#pragma once

#include "platform/ui/mask_edit.h"

namespace platform::ui {

class StringEdit : public MaskEdit {
public:
    StringEdit(int controlId, Dialog* parent, const QString& text, int length, int kind);
    static QString maskFor(int length, int kind);
};

}  // namespace platform::ui
