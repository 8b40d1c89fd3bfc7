// The opening and closing zoom: rectangles growing from the start rectangle to the box, or
// shrinking back. Drawn by an input-transparent overlay where the platform can place one (X11);
// elsewhere nothing is drawn.
#pragma once

#include <vector>

#include "platform/ui/ui_types.h"

// Steps for a speed: 0 gives 32, 1 gives 24, every other value 16.
int ZoomSteps(int speed);
// Runs when any coordinate of the start rectangle is non-zero.
bool ZoomEnabled(const platform::ui::Rect& start);
// Rectangles 1 .. steps: the start moved k times by (to - from) / (steps + 1) per edge, truncated.
std::vector<platform::ui::Rect> ZoomRectangles(const platform::ui::Rect& from, const platform::ui::Rect& to, int steps);
// Whether this platform draws the zoom at all.
bool ZoomCanDraw();
// Draws the zoom from one rectangle to the other (pending events are dispatched first).
void ZoomRect(const platform::ui::Rect& from, const platform::ui::Rect& to);
