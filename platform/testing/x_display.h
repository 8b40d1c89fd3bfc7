// A real X server for end-to-end tests of the GUI programs: Xvfb on a free display, driven with
// xdotool, with a window manager on it when KIT_TEST_WINDOW_MANAGER names one ("openbox"; the
// build registers each such test once without and once with it). Every wait is bounded and polls
// for what it waits for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/process/process.h"
#include "platform/testing/wait_until.h"

namespace kit_test {

class XDisplay {
public:
    // Starts Xvfb (one screen of `screen`, "WIDTHxHEIGHTxDEPTH"; no TCP) on a display it picks
    // itself, then the window manager KIT_TEST_WINDOW_MANAGER names, if any, and waits until it
    // manages the screen; throws std::runtime_error when Xvfb cannot be started or names no
    // display, or the window manager does not come up.
    explicit XDisplay(const std::string& screen = "1024x768x24");
    ~XDisplay();  // ends the window manager and the server

    // The first program a display needs that is not on PATH (Xvfb, xdotool, xprop, xwininfo, and
    // the window manager asked for); empty when all are there.
    static std::string missingProgram();
    // The window manager that runs on the display ("" for none).
    const std::string& windowManager() const { return manager_; }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":<n>".
    const std::string& display() const { return display_; }
    // DISPLAY and the Qt platform for a program started on this server.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // Runs xdotool with the arguments on this display; its output without the last line feed.
    // False when it could not be run or failed.
    bool xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // The id of the first mapped window whose name is exactly `name`, waiting for it up to
    // `boundMs`; empty when none came.
    std::string waitForWindow(const std::string& name, int boundMs = 30000) const;
    // The same for the first mapped window whose name matches the extended regular expression
    // `pattern`; a search that fails (a window gone while it was looked at) is asked again.
    std::string waitForWindowMatching(const std::string& pattern, int boundMs = 30000) const;
    // The window that has the input focus ("" when it cannot be asked).
    std::string focusedWindow() const;
    // The mapped top-level windows that have a name, from the bottom of the stack to its top, as
    // their ids separated by blanks (under a window manager: the windows it manages, as its
    // stacking list has them).
    std::string stackingOrder() const;
    // The window is mapped and so are all its ancestors (xwininfo's "IsViewable").
    bool isViewable(const std::string& window) const;
    // The window's place on the screen (inside a window manager's frame) and its size: x, y,
    // width, height; empty when it cannot be asked.
    std::vector<int> windowGeometry(const std::string& window) const;
    // The window carries WM_STATE: a window manager has taken it on.
    bool hasWmState(const std::string& window) const;

private:
    // Runs the program with the arguments on this display, bounded; its output without the last
    // line feed. False when it could not be run or failed.
    bool run(std::vector<std::string> argv, std::string* output) const;
    void startWindowManager();

    platform::Process server_;
    platform::Process managerProcess_;
    std::string manager_;
    std::string display_;
    platform::UniqueFd readFd_;
};

}  // namespace kit_test
