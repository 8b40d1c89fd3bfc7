// A real X server for end-to-end tests of the GUI programs: Xvfb on a free display, driven with
// xdotool. Every wait is bounded and polls for what it waits for.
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
    // itself; throws std::runtime_error when Xvfb cannot be started or names no display.
    explicit XDisplay(const std::string& screen = "1024x768x24");
    ~XDisplay();  // ends the server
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
    // their ids separated by blanks.
    std::string stackingOrder() const;

private:
    platform::Process server_;
    std::string display_;
    platform::UniqueFd readFd_;
};

}  // namespace kit_test
