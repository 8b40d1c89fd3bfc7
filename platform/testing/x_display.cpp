/*
 * Starts Xvfb with -displayfd 1 so it writes its display number to the pipe. If
 * KIT_TEST_WINDOW_MANAGER names a window manager, that manager is started next and checked in two
 * stages: xprop must see _NET_SUPPORTING_WM_CHECK on the root window, then a probe window must be
 * taken on. Every query runs a helper program (xdotool, xprop or xwininfo) through run(), which
 * bounds it and sets DISPLAY; this code parses their text output. The destructor ends the manager
 * before the server. When the manager fails, the constructor ends the server itself, since a
 * throwing constructor runs no destructor.
 */
#include "platform/testing/x_display.h"

#include "platform/testing/reporting_server.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/window_manager_probe.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace kit_test {

XDisplay::XDisplay(const std::string& screen) {
    ReportingServer started = startReportingServer(
        {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, 30000);
    server_ = std::move(started.process);
    readFd_ = std::move(started.output);
    const std::string& number = started.report;
    // An empty report means no display number came; the server is killed at once and wait() reaps
    // it.
    if (number.empty()) {
        platform::ignoreStatus(server_.sendSignal(SIGKILL));  // it may have ended already
        server_.wait();
        throw std::runtime_error("Xvfb named no display");
    }
    // A report of "5" makes the display ":5".
    display_ = ":" + number;
    // Any failure in starting the manager must also end the server, because ~XDisplay will not
    // run.
    try {
        startWindowManager();
    } catch (...) {
        signalUntilEnded(server_, SIGTERM);
        throw;
    }
}

XDisplay::~XDisplay() {
    // The manager is ended while its server still runs.
    if (managerProcess_.running()) signalUntilEnded(managerProcess_, SIGTERM);
    if (server_.running()) signalUntilEnded(server_, SIGTERM);
}

namespace {

// The window manager's command line from KIT_TEST_WINDOW_MANAGER, cut at its blanks.
std::vector<std::string> managerCommand() {
    std::vector<std::string> words;
    const char* value = std::getenv("KIT_TEST_WINDOW_MANAGER");
    std::istringstream in(value ? value : "");
    // >> splits at any white space, so no single argument can hold a blank. An unset or blank
    // variable gives no words.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string XDisplay::missingProgram() {
    std::vector<std::string> needed{"Xvfb", "xdotool", "xprop", "xwininfo"};
    const std::vector<std::string> manager = managerCommand();
    // Only the command's first word is a program to look for on PATH.
    if (!manager.empty()) needed.push_back(manager.front());
    for (const std::string& program : needed)
        if (!onPath(program)) return program;
    return std::string();
}

void XDisplay::startWindowManager() {
    const std::vector<std::string> command = managerCommand();
    // No manager asked for: the display runs without one and manager_ stays empty.
    if (command.empty()) return;
    const platform::UniqueFd quiet(::open("/dev/null", O_RDWR | O_CLOEXEC));
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {{"DISPLAY", display_}};
    options.stdinFd = quiet.get();
    options.stdoutFd = quiet.get();
    options.stderrFd = quiet.get();
    auto started = platform::Process::start(command, options);
    // A failed start leaves managerProcess_ untouched; the constructor's catch then ends the
    // server.
    if (!started) throw std::runtime_error("the window manager " + command.front() + " cannot be started");
    managerProcess_ = std::move(*started);
    // An EWMH window manager names its check window on the root window once it manages the
    // screen.
    const bool managing = waitUntil([&] {
        std::string out;
        // xprop prints "window id # 0x..." once the property is set and "not found." before, so
        // the search waits up to waitUntil's default of 30 s.
        return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) && out.find("window id") != std::string::npos;
    });
    if (!managing) {
        // The manager is ended here; the constructor ends the server after the rethrow.
        signalUntilEnded(managerProcess_, SIGTERM);
        throw std::runtime_error("the window manager " + command.front() + " did not take the screen");
    }
    // The check window comes before the manager's start-up is over: a program started now could
    // map its first window while the manager is not yet listening.
    if (!windowManagerTakesWindows(display_, 30000)) {
        signalUntilEnded(managerProcess_, SIGTERM);
        throw std::runtime_error("the window manager " + command.front() + " does not take on windows");
    }
    // manager_ is set only after both checks, so windowManager() and stackingOrder() see a manager
    // only once it takes on windows.
    manager_ = command.front();
}

bool XDisplay::run(std::vector<std::string> argv, std::string* output) const {
    // xdotool's --sync waits without end for a window that never answers (one whose program
    // died): a bound turns that into a failed call.
    argv.insert(argv.begin(), {"timeout", "-k", "5", "60"});
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {{"DISPLAY", display_}};
    platform::CapturedRun done;
    if (!platform::runAndCapture(argv, done, options)) return false;
    // Only one trailing line feed is removed; output of several lines keeps its inner ones.
    if (!done.out.empty() && done.out.back() == '\n') done.out.pop_back();
    // The output is handed back even when the program failed, as long as it ran.
    if (output) *output = done.out;
    return done.status.success();
}

std::vector<std::pair<std::string, std::string>> XDisplay::environment() const {
    // QT_QPA_PLATFORM=xcb makes a Qt program use its X11 backend on this server.
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
}

bool XDisplay::xdotool(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(std::move(argv), output);
}

std::string XDisplay::waitForWindow(const std::string& name, int boundMs) const {
    // Anchored at both ends, so only a whole name matches; the name itself is still read as a
    // regular expression.
    return waitForWindowMatching("^" + name + "$", boundMs);
}

std::string XDisplay::waitForWindowMatching(const std::string& pattern, int boundMs) const {
    std::string found;
    waitUntil(
        [&] {
            std::string out;
            // When xdotool finds nothing it fails, and waitUntil asks again until the bound.
            if (!xdotool({"search", "--onlyvisible", "--name", pattern}, &out)) return false;
            // Of several matching windows, only the first id line is kept.
            found = out.substr(0, out.find('\n'));
            return !found.empty();
        },
        boundMs);
    return found;
}

std::string XDisplay::stackingOrder() const {
    std::string out;
    if (!manager_.empty()) {
        // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600003", bottom first; the
        // ids in xdotool's decimal form.
        if (!run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, &out)) return std::string();
        std::string order;
        const std::size_t hash = out.find('#');
        // With no '#' (the property not set), there is nothing to read and the order is empty.
        std::istringstream in(hash == std::string::npos ? std::string() : out.substr(hash + 1));
        for (std::string word; in >> word;) {
            if (!word.empty() && word.back() == ',') word.pop_back();
            // Base 16 accepts the "0x" prefix: "0x400007" gives 4194311, the decimal id xdotool
            // uses.
            const unsigned long id = std::strtoul(word.c_str(), nullptr, 16);
            // A word that is no hexadecimal number parses as 0 and is skipped.
            if (id == 0) continue;
            if (!order.empty()) order += ' ';
            order += std::to_string(id);
        }
        return order;
    }
    // xdotool reports the windows it finds in the order of the server's tree, which is the
    // stacking order of siblings, bottom first.
    if (!xdotool({"search", "--onlyvisible", "--maxdepth", "1", "--name", "."}, &out)) return std::string();
    // run() already dropped the last line feed, so the ids end up separated by single blanks with
    // none trailing.
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

bool XDisplay::isViewable(const std::string& window) const {
    std::string out;
    return run({"xwininfo", "-id", window}, &out) && out.find("Map State: IsViewable") != std::string::npos;
}

std::vector<int> XDisplay::windowGeometry(const std::string& window) const {
    std::string out;
    if (!run({"xwininfo", "-id", window}, &out)) return {};
    std::vector<int> values;
    // Each label's number is read by atoi, which skips the blanks after the label: "Width: 100"
    // gives 100. Any missing label makes the whole answer empty.
    for (const char* label : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
        const std::size_t at = out.find(label);
        if (at == std::string::npos) return {};
        values.push_back(std::atoi(out.c_str() + at + std::strlen(label)));
    }
    return values;
}

bool XDisplay::hasWmState(const std::string& window) const {
    // "WM_STATE(WM_STATE):\n\t\twindow state: Normal ..."; "WM_STATE:  not found." without one.
    std::string out;
    // A failed xprop and an absent WM_STATE both give false.
    return run({"xprop", "-id", window, "WM_STATE"}, &out) && out.find("window state:") != std::string::npos;
}

std::string XDisplay::focusedWindow() const {
    std::string out;
    // When xdotool fails, its partial output is discarded and the answer is empty.
    return xdotool({"getwindowfocus", "-f"}, &out) ? out : std::string();
}

}  // namespace kit_test
