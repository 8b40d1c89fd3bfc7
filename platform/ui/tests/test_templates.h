// Dialog templates of the UI tests: a spec with the kit's dialog font and a page template.
#pragma once

#include "platform/ui/dialog_template.h"

namespace uitest {

using namespace platform::ui;

inline DialogSpec pageTemplate(int cx, int cy) { return makeFontDialog(ws::Child, "", cx, cy); }

}  // namespace uitest
