// The checks that a window's texts show whole, as a person reading it would see them: at a
// template's size no label, button or title is cut, a label widened into the room beside it stays
// off its neighbours (group boxes frame others and are left out), and every field shows its whole
// text.
#pragma once

#include <QGroupBox>
#include <QLineEdit>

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

// Whether a field shows its whole text, from the first character to the last: with the cursor at
// the end (where a field that is too narrow scrolls to) the first character is still at the left.
// The field is painted first, which is when it scrolls.
inline bool showsWholeText(QLineEdit* field) {
    const int cursor = field->cursorPosition();
    field->end(false);
    field->grab();
    const bool whole = field->cursorPositionAt(QPoint(0, field->height() / 2)) == 0;
    field->setCursorPosition(cursor);
    return whole;
}

// Every shown field of `window` shows its whole text.
inline void expectFieldsShowWhole(const QWidget& window, const char* name) {
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(&window)) continue;
        EXPECT_TRUE(showsWholeText(field)) << name << ": \"" << field->text().toStdString()
                                           << "\" does not show whole in a field " << field->width() << " pixels wide";
    }
}

}  // namespace uitest
