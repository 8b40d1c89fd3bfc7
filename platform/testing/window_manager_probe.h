// Whether the window manager on an X server takes on the windows that are mapped now: the test
// display's last step before a program is started on it.
#pragma once

#include <string>

namespace kit_test {

// Maps a window of its own on `display` and waits up to `boundMs` until a window manager has
// taken it on (WM_STATE on it), then destroys it. A manager announces itself on the root window
// before its start-up is over, and one that read a map request into a queue of its own while it
// was still starting may sleep on it until the next event reaches it: each poll changes a
// property of the root window, which a manager listens to. False when the display cannot be
// opened or the window was not taken on in time.
bool windowManagerTakesWindows(const std::string& display, int boundMs);

}  // namespace kit_test
