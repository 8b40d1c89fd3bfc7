// A window manager that starts as some real ones do: it takes the screen and names its check
// window on the root window at once, then spends a while on the rest of its start-up, which reads
// every event that has come meanwhile into a queue of its own. Its main loop then sleeps until
// the next event reaches its connection and only then handles its queue: a map request that came
// during the start-up waits for that next event. The windows it takes on are mapped with WM_STATE
// Normal and left where they are. It runs until it is signalled.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <deque>

#include <poll.h>
#include <unistd.h>

#include "platform/base/eintr.h"

namespace {

// The start-up after the check window is named (loading a theme, say).
constexpr useconds_t kStartUpMicroseconds = 3000000;

void readPendingEvents(Display* x, std::deque<XEvent>& queue) {
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        queue.push_back(event);
    }
}

void takeOn(Display* x, Window window, Atom wmState) {
    const long state[2] = {1 /* NormalState */, static_cast<long>(None)};
    XChangeProperty(x, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(x, window);
}

}  // namespace

int main() {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    const Window root = DefaultRootWindow(x);
    XSelectInput(x, root, SubstructureRedirectMask | SubstructureNotifyMask | PropertyChangeMask);
    const Window check = XCreateSimpleWindow(x, root, -100, -100, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(x, root, checkAtom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                    1);
    XChangeProperty(x, check, checkAtom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                    1);
    XSync(x, False);
    const Atom wmState = XInternAtom(x, "WM_STATE", False);

    usleep(kStartUpMicroseconds);
    std::deque<XEvent> queue;
    XSync(x, False);
    readPendingEvents(x, queue);

    for (;;) {
        pollfd connection{ConnectionNumber(x), POLLIN, 0};
        if (platform::retryOnEintr([&] { return ::poll(&connection, 1, -1); }) < 0) return 1;
        readPendingEvents(x, queue);
        for (; !queue.empty(); queue.pop_front())
            if (queue.front().type == MapRequest) takeOn(x, queue.front().xmaprequest.window, wmState);
        XFlush(x);
    }
}
