// The check that a template's texts show whole at its size: no text is cut, and a label widened
// into the room beside it stays off its neighbours (group boxes frame others and are left out).
#pragma once

#include <QGroupBox>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/static_text.h"
#include "platform/ui/text_fit.h"

namespace uitest {

inline void expectTextsShowWhole(const platform::ui::Dialog& dialog, const char* name) {
    using namespace platform::ui;
    for (const ClippedText& clipped : clippedTexts(dialog.controlWidgets()))
        ADD_FAILURE() << name << ": \"" << clipped.text.toStdString() << "\" needs " << clipped.needed
                      << " pixels, has " << clipped.available;
    auto overlapping = [](const QWidget* a, const QWidget* b) {
        if (qobject_cast<const QGroupBox*>(a) || qobject_cast<const QGroupBox*>(b)) return false;
        return a->geometry().intersects(b->geometry());
    };
    for (QWidget* label : dialog.controlWidgets()) {
        if (!dynamic_cast<StaticText*>(label)) continue;
        for (QWidget* other : dialog.controlWidgets()) {
            if (other == label || other->isHidden()) continue;
            EXPECT_FALSE(overlapping(label, other))
                << name << ": \"" << static_cast<StaticText*>(label)->text().toStdString() << "\" overlaps "
                << Dialog::controlId(other);
        }
    }
}

}  // namespace uitest
