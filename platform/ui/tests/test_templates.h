// Dialog templates of the UI tests: a spec with the kit's dialog font and a page template.
#pragma once

#include "platform/ui/dialog_template.h"

namespace uitest {

using namespace platform::ui;

// A template with the kit's dialog font (8-point "MS Sans Serif") and no controls yet.
inline DialogSpec fontSpec(std::uint32_t style, const char* caption, int cx, int cy) {
    DialogSpec spec;
    spec.style = style | ds::SetFont;
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    spec.caption = caption;
    spec.cx = cx;
    spec.cy = cy;
    return spec;
}

inline DialogSpec pageTemplate(int cx, int cy) { return fontSpec(ws::Child, "", cx, cy); }

}  // namespace uitest
