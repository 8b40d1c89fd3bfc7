// Texts of dialog controls that must show whole. A template's rectangles are in dialog units, and
// the face that stands in for the kit's dialog font measures some texts wider than the face the
// templates were drawn with; a label whose text would wrap or be cut is widened into the free room
// beside it (towards its alignment's open side, never over a neighbour on its line, never past
// its parent's edge). What still does not fit is reported by clippedTexts.
#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace platform::ui {

// The width a control's text needs to show whole at the control's height (0 for controls without
// a text of their own).
int neededTextWidth(const QWidget* control);

// Widens each label of `controls` (children of one parent) whose text does not show whole.
void fitLabelTexts(const std::vector<QWidget*>& controls);

// A control grew to the right (from its old width): the labels it now covers on its line move
// right, out from under it, as far as the room beside them allows.
void moveLabelsClearOf(QWidget* grown, int oldWidth, const std::vector<QWidget*>& controls);

struct ClippedText {
    int id = 0;
    QString text;
    int needed = 0;     // pixels
    int available = 0;  // pixels
};
// The controls whose text does not show whole at their present size: labels, buttons, check and
// radio boxes, group-box titles.
std::vector<ClippedText> clippedTexts(const std::vector<QWidget*>& controls);

}  // namespace platform::ui
