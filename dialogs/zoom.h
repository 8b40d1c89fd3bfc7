// The opening and closing zoom: rectangles growing from the start rectangle to the box, or
// shrinking back. Drawn by an input-transparent overlay where the platform can place one (X11);
// elsewhere nothing is drawn.
#pragma once

#include <functional>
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
// Draws the zoom from one rectangle to the other: pending events are dispatched first and every
// window shown but not yet exposed is painted; then rectangle k is drawn (k - 1) x 8 ms after the
// first, and the last is erased 8 ms after it was drawn.
void ZoomRect(const platform::ui::Rect& from, const platform::ui::Rect& to);

// Told after each rectangle of a zoom has been drawn: its number (1 .. steps) and the steps. A
// listener runs on the thread that draws, between two rectangles; what it does there delays the
// next one.
using ZoomListener = std::function<void(int rectangle, int steps)>;
// Adds a listener for the zooms that follow; the number it returns removes it.
int AddZoomListener(ZoomListener listener);
void RemoveZoomListener(int id);
