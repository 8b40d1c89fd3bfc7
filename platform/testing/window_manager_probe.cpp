/*
 * Opens its own connection to the display and maps a 1x1 probe window. Inside waitUntil it reads
 * the window's WM_STATE, and each miss rewrites a counter on the root window and syncs. The probe,
 * the counter property and the connection are removed before the answer is returned.
 */
#include "platform/testing/window_manager_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/testing/wait_until.h"

namespace kit_test {

namespace {

// A missing property comes back as Success with type None, so both are checked. Two 32-bit items
// are asked for, since only presence matters.
bool hasProperty(Display* x, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(x, window, property, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                         &after, &data) == Success;
    if (data) XFree(data);
    return read && type != None;
}

}  // namespace

bool windowManagerTakesWindows(const std::string& display, int boundMs) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const Window root = DefaultRootWindow(x);
    const Window probe = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    XStoreName(x, probe, "window manager probe");
    XMapWindow(x, probe);
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    const Atom wake = XInternAtom(x, "_KIT_TEST_WAKE", False);
    long pokes = 0;
    const bool taken = waitUntil(
        [&] {
            if (hasProperty(x, probe, wmState)) return true;
            ++pokes;
            XChangeProperty(x, root, wake, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pokes), 1);
            // XSync sends the change to the server now rather than leaving it buffered while
            // waitUntil sleeps.
            XSync(x, False);
            return false;
        },
        boundMs);
    XDestroyWindow(x, probe);
    XDeleteProperty(x, root, wake);
    XCloseDisplay(x);  // sends what is still buffered
    return taken;
}

}  // namespace kit_test
