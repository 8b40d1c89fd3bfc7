#include "platform/testing/x_display.h"

#include "platform/base/eintr.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/wait_until.h"

#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace kit_test {

XDisplay::XDisplay(const std::string& screen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    platform::UniqueFd reportRead(ends[0]);
    platform::UniqueFd reportWrite(ends[1]);
    const platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    platform::ProcessOptions options;
    options.searchPath = true;
    options.stdoutFd = reportWrite.get();
    options.stderrFd = quiet.get();
    auto started = platform::Process::start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, options);
    reportWrite.reset();  // the server holds its own copy
    if (!started) throw std::runtime_error("Xvfb cannot be started (scripts/setup.sh installs it)");
    server_ = std::move(*started);
    readFd_ = std::move(reportRead);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.empty() || number.back() != '\n') {
        pollfd p{readFd_.get(), POLLIN, 0};
        if (millisecondsLeft(end) == 0) break;
        if (platform::retryOnEintr([&] { return ::poll(&p, 1, millisecondsLeft(end)); }) <= 0) break;
        char c;
        if (platform::retryOnEintr([&] { return ::read(readFd_.get(), &c, 1); }) != 1) break;
        number += c;
    }
    if (number.empty() || number.back() != '\n') {
        platform::ignoreStatus(server_.sendSignal(SIGKILL));  // it may have ended already
        server_.wait();
        throw std::runtime_error("Xvfb named no display");
    }
    number.pop_back();
    display_ = ":" + number;
}

XDisplay::~XDisplay() {
    if (server_.running()) signalUntilEnded(server_, SIGTERM);
}

std::vector<std::pair<std::string, std::string>> XDisplay::environment() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
}

bool XDisplay::xdotool(const std::vector<std::string>& args, std::string* output) const {
    // xdotool's --sync waits without end for a window that never answers (one whose program
    // died): a bound turns that into a failed call.
    std::vector<std::string> argv{"timeout", "-k", "5", "60", "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {{"DISPLAY", display_}};
    platform::CapturedRun run;
    if (!platform::runAndCapture(argv, run, options)) return false;
    if (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
    if (output) *output = run.out;
    return run.status.success();
}

std::string XDisplay::waitForWindow(const std::string& name, int boundMs) const {
    return waitForWindowMatching("^" + name + "$", boundMs);
}

std::string XDisplay::waitForWindowMatching(const std::string& pattern, int boundMs) const {
    std::string found;
    waitUntil(
        [&] {
            std::string out;
            if (!xdotool({"search", "--onlyvisible", "--name", pattern}, &out)) return false;
            found = out.substr(0, out.find('\n'));
            return !found.empty();
        },
        boundMs);
    return found;
}

std::string XDisplay::stackingOrder() const {
    // xdotool reports the windows it finds in the order of the server's tree, which is the
    // stacking order of siblings, bottom first.
    std::string out;
    if (!xdotool({"search", "--onlyvisible", "--maxdepth", "1", "--name", "."}, &out)) return std::string();
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

std::string XDisplay::focusedWindow() const {
    std::string out;
    return xdotool({"getwindowfocus", "-f"}, &out) ? out : std::string();
}

}  // namespace kit_test
