// FlaydGUI as a user starts it: the program run as a process under Xvfb on "-change LAYOUT", timed
// from its start to its main window shown (mapped) and to its first complete paint (the last change
// of the window's picture on the screen, watched until it has stayed the same for a while; the
// closing zoom of the start-up's wait box passes over the window and counts), with layouts of 10
// and 100,000 entries. Against it: `Flayd -verify` of the 100,000-entry layout, the console editor's
// read of the same file and of every file it lists; and flaydgui_floor, a minimal Qt Widgets program
// of the kit's build that shows an empty dialog, timed the same way. A user waits for the wait box's
// zooms too: the paint figures count one zoom (32 x 8 ms) on the verify's side and two on the
// floor's. Every side is a fresh process, the sides alternate, a round each, and each figure is the
// median of the rounds' ratios. The display has a desktop session's message bus, as a user's has.
//
// Every side is checked: each verify must report its "Verifying ..." line and no error; after the
// timed rounds one more run of the editor on each layout saves it through the editor's keys (Save
// As to a scratch name), and the saved user-file list must be the layout's.
//
// Usage: flaydgui_bench [rounds [entries]]   (default 5, and 100,000 entries in the large layout;
// the trees are made in $TMPDIR)
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/session_bus.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/x_display.h"

// Xlib last: it defines Status as a macro, which the kit's headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Environment = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr double kLimit = 1.3;
// One zoom of the wait box at the default speed: 32 outlines 8 ms apart.
constexpr double kZoomSeconds = 32 * 0.008;
constexpr int kSmall = 10;
// The picture counts as complete once it has not changed for this long.
constexpr auto kSettled = std::chrono::milliseconds(1500);
constexpr auto kBound = std::chrono::seconds(60);
constexpr const char* kEditorTitle = "Quorvane DVD File Layout Description Editor - [";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Startup {
    double shown = 0;    // seconds from the start to the window mapped
    double painted = 0;  // seconds from the start to the last change of its picture
};

// A request about a window that has gone meanwhile is no reason to end the benchmark.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A program started under the display, ended (SIGTERM) when it goes.
class Started {
public:
    Started(const std::vector<std::string>& argv, const Environment& environment) {
        platform::ProcessOptions options;
        options.environment = environment;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        options.stdinFd = null;
        options.stdoutFd = null;
        options.stderrFd = null;
        start_ = Clock::now();
        auto started = platform::Process::start(argv, options);
        ::close(null);
        if (started) process_ = std::move(*started);
    }
    ~Started() {
        if (process_ && !process_->tryWait()) kit_test::signalUntilEnded(*process_, SIGTERM);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool running() { return process_ && !process_->tryWait(); }
    Clock::time_point start() const { return start_; }

private:
    std::optional<platform::Process> process_;
    Clock::time_point start_;
};

// Watches the top-level windows of one X display.
class Watcher {
public:
    explicit Watcher(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (!x_) bench::FailBenchmark("cannot open the display " + display);
        XSetErrorHandler(IgnoreXError);
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }
    ~Watcher() {
        if (x_) XCloseDisplay(x_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts the program and times its window whose name holds `title`; the program is ended
    // afterwards. Nothing, after an error line, when it showed no such window or its picture never
    // settled.
    std::optional<Startup> Time(bench::Runner& runner, const std::string& side, const std::vector<std::string>& argv,
                                const Environment& environment, const std::string& title) {
        Drain();
        Started program(argv, environment);
        const Window window = WaitForWindow(program, title);
        if (window == 0) {
            runner.fail(side, "showed no window named \"" + title + "\"");
            return std::nullopt;
        }
        Startup startup;
        startup.shown = Since(program.start());
        std::vector<unsigned char> last;
        Clock::time_point changed = Clock::now();
        startup.painted = Since(program.start());
        while (Clock::now() - changed < kSettled) {
            if (Clock::now() - program.start() > kBound) {
                runner.fail(side, "its picture never settled");
                return std::nullopt;
            }
            std::vector<unsigned char> picture = Picture(window);
            if (picture != last) {
                startup.painted = Since(program.start());
                changed = Clock::now();
                last = std::move(picture);
            }
            ::usleep(4000);
        }
        return startup;
    }

    // The window whose name holds `title` once the program has mapped it; 0 when it did not within
    // the bound or ended first.
    Window WaitForWindow(Started& program, const std::string& title) {
        for (;;) {
            if (Clock::now() - program.start() > kBound || !program.running()) return 0;
            if (!WaitForEvent(2)) continue;
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == MapNotify && Named(event.xmap.window, title)) return event.xmap.window;
        }
    }

private:
    void Drain() {
        while (XPending(x_)) {
            XEvent event;
            XNextEvent(x_, &event);
        }
    }

    bool WaitForEvent(int milliseconds) {
        if (XPending(x_)) return true;
        fd_set read;
        FD_ZERO(&read);
        FD_SET(ConnectionNumber(x_), &read);
        timeval wait{0, milliseconds * 1000};
        return ::select(ConnectionNumber(x_) + 1, &read, nullptr, nullptr, &wait) > 0 && XPending(x_);
    }

    bool Named(Window window, const std::string& title) {
        char* name = nullptr;
        const bool found = XFetchName(x_, window, &name) && name && std::strstr(name, title.c_str()) != nullptr;
        if (name) XFree(name);
        return found;
    }

    // The screen's pixels where the window lies (and whatever is drawn over it); empty while it
    // cannot be read.
    std::vector<unsigned char> Picture(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x_, window, &attributes) || attributes.map_state != IsViewable) return {};
        const Window root = DefaultRootWindow(x_);
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(x_, window, root, 0, 0, &x, &y, &child)) return {};
        const int screenWidth = DisplayWidth(x_, DefaultScreen(x_));
        const int screenHeight = DisplayHeight(x_, DefaultScreen(x_));
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + attributes.width, screenWidth);
        const int bottom = std::min(y + attributes.height, screenHeight);
        if (right <= left || bottom <= top) return {};
        XImage* image = XGetImage(x_, root, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (!image) return {};
        const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
        std::vector<unsigned char> picture(bytes,
                                           bytes + static_cast<std::size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return picture;
    }

    Display* x_;
};

// The extended regular expression of a text taken literally.
std::string Literally(const std::string& text) {
    std::string pattern;
    for (const char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// One more run of the editor on the layout, saved through its keys with Save As to `saved`: "" when
// the saved user-file list is the layout's, else what is wrong.
std::string SavedAsTheLayout(Watcher& watcher, const kit_test::XDisplay& server, const std::vector<std::string>& argv,
                             const Environment& environment, const fs::path& layout, const fs::path& saved) {
    Started program(argv, environment);
    const Window window = watcher.WaitForWindow(program, kEditorTitle);
    if (window == 0) return "showed no window named \"" + std::string(kEditorTitle) + "\"";
    const std::string id = std::to_string(window);
    // The window's title says whether Save is offered: the menu's keys pass over it when it is not.
    const std::string changedTitle = server.waitForWindowMatching(Literally(layout.string()) + " \\*\\]$", 5000);
    std::vector<std::string> keys{"key", "--clearmodifiers", "--delay", "30", "alt+f", "Down", "Down"};
    if (!changedTitle.empty()) keys.push_back("Down");
    keys.push_back("Return");
    if (!server.xdotool({"windowfocus", "--sync", id}) || !server.xdotool(keys)) return "xdotool failed";
    const std::string chooser = server.waitForWindow("Save As", 30000);
    if (chooser.empty()) return "File > Save as ... showed no \"Save As\" box";
    if (!server.xdotool({"windowfocus", "--sync", chooser}) || !server.xdotool({"key", "--clearmodifiers", "ctrl+a"}) ||
        !server.xdotool({"type", "--delay", "20", saved.string()}) ||
        !server.xdotool({"key", "--clearmodifiers", "Return"}))
        return "xdotool failed";
    if (server.waitForWindowMatching(Literally(saved.string()) + "\\]$", 60000).empty())
        return "the title never named the saved file " + saved.string();
    const auto wanted = bench::UserFileNames(kit_test::readFile(layout));
    const auto got = bench::UserFileNames(kit_test::readFile(saved));
    if (!wanted || wanted->empty()) return "the layout " + layout.string() + " has no user files";
    if (!got) return "the saved file has no user-file list";
    if (*got != *wanted) {
        return "the saved user-file list holds " + std::to_string(got->size()) + " entries, not the layout's " +
               std::to_string(wanted->size());
    }
    return std::string();
}

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int largeFiles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    const std::string large = std::to_string(largeFiles) + "_entries";  // as the figures name it
    const kit_test::ScratchDir scratch("flaydgui-bench");
    const kit_test::ScratchSettings settings;
    const fs::path work = scratch.path();
    kit_test::XDisplay server("1280x1024x24");
    // A user's desktop session has a message bus, which the programs' accessibility looks on; a
    // bare X server has none, and a Qt program that finds none tries to start one first.
    const kit_test::SessionBus bus;
    Environment environment = server.environment();
    environment.push_back(bus.environment());
    environment.push_back(settings.environment());
    // The programs' runtime directory lies in the scratch tree too, and goes with it.
    const std::string runtime = scratch.makeDir("runtime");
    fs::permissions(runtime, fs::perms::owner_all);
    environment.emplace_back("XDG_RUNTIME_DIR", runtime);
    Watcher watcher(server.display());

    // The layouts, made by the console editor from generated trees; the game's program of a new
    // layout's header is there, so that a verify finds nothing wrong.
    bench::Runner runner;
    const std::string flayd = kit_test::besideSelf("Flayd");
    std::map<int, fs::path> layouts;
    const std::vector<int> sizes =
        largeFiles == kSmall ? std::vector<int>{kSmall} : std::vector<int>{kSmall, largeFiles};
    for (const int files : sizes) {
        const fs::path root = work / ("root" + std::to_string(files));
        bench::MakeTree(root, files);
        std::ofstream(root / "gameapp.bxe") << "game";
        layouts[files] = work / ("layout" + std::to_string(files) + ".vxq");
        bench::Side made = bench::ProgramSide(
            "Flayd -new of " + std::to_string(files) + " files",
            {flayd, "-nologo", "-new", "-dr=" + root.string(), layouts[files].string()}, environment);
        made.output = "/dev/null";
        made.mustMake = layouts[files].string();
        made.check = [layout = layouts[files], files](const bench::SideRun&) {
            const long listed = bench::LayoutFileCount(kit_test::readFile(layout));
            return listed == files + 1
                       ? std::string()
                       : "the layout lists " + std::to_string(listed) + " of " + std::to_string(files + 1) + " files";
        };
        runner.require(made);
    }

    const std::vector<std::string> floorProgram{kit_test::besideSelf("flaydgui_floor")};
    const auto editor = [&](int files) {
        return std::vector<std::string>{kit_test::besideSelf("FlaydGUI"), "-change", layouts[files].string()};
    };
    const auto editorSide = [](int files) { return "FlaydGUI -change of " + std::to_string(files) + " entries"; };
    const std::string floorSide = "flaydgui_floor";
    bench::Side verify = bench::ProgramSide("Flayd -verify of " + std::to_string(largeFiles) + " entries",
                                            {flayd, "-nologo", "-verify", layouts[largeFiles].string()}, environment);
    verify.check = bench::VerifiedCleanly;

    // The warm-up; a program that cannot start up leaves nothing to measure.
    if (!watcher.Time(runner, floorSide, floorProgram, environment, "flaydgui floor") ||
        !watcher.Time(runner, editorSide(kSmall), editor(kSmall), environment, kEditorTitle) || !runner.run(verify))
        bench::FailBenchmark("the warm-up failed");

    bench::Rounds shownLarge, paintedLarge, paintedSmall;
    for (int round = 0; round < rounds; ++round) {
        const auto floor = watcher.Time(runner, floorSide, floorProgram, environment, "flaydgui floor");
        const auto small = watcher.Time(runner, editorSide(kSmall), editor(kSmall), environment, kEditorTitle);
        const std::optional<double> verified = runner.seconds(verify);
        const auto big = watcher.Time(runner, editorSide(largeFiles), editor(largeFiles), environment, kEditorTitle);
        const auto shown = [](const std::optional<Startup>& s) {
            return s ? std::optional<double>(s->shown) : std::nullopt;
        };
        const auto painted = [](const std::optional<Startup>& s) {
            return s ? std::optional<double>(s->painted) : std::nullopt;
        };
        const auto plus = [](std::optional<double> seconds, double more) {
            return seconds ? std::optional<double>(*seconds + more) : std::nullopt;
        };
        shownLarge.addRatio(shown(big), verified);
        paintedLarge.addRatio(painted(big), plus(verified, kZoomSeconds));
        paintedSmall.addRatio(painted(small), plus(painted(floor), 2 * kZoomSeconds));
        std::printf(
            "round %d: floor shown %s painted %s; %d entries shown %s painted %s; %d entries shown %s painted %s; "
            "verify %s\n",
            round + 1, bench::Shown(shown(floor)).c_str(), bench::Shown(painted(floor)).c_str(), kSmall,
            bench::Shown(shown(small)).c_str(), bench::Shown(painted(small)).c_str(), largeFiles,
            bench::Shown(shown(big)).c_str(), bench::Shown(painted(big)).c_str(), bench::Shown(verified).c_str());
        std::fflush(stdout);
    }

    // The editor's sides: what it shows is what it read.
    for (const int files : sizes) {
        const fs::path saved = work / ("saved" + std::to_string(files) + ".vxq");
        const std::string wrong = SavedAsTheLayout(watcher, server, editor(files), environment, layouts[files], saved);
        if (!wrong.empty()) runner.fail(editorSide(files), wrong);
    }
    const bool largeChecked = !runner.failed(editorSide(largeFiles)) && !runner.failed(verify.name);
    const bool smallChecked = !runner.failed(editorSide(kSmall)) && !runner.failed(floorSide);
    const auto checked = [](bool sidesChecked, const bench::Rounds& ratios) {
        return sidesChecked ? ratios.median() : std::nullopt;
    };
    runner.figure("flaydgui_shown_100000_entries_over_verify", checked(largeChecked, shownLarge), kLimit);
    runner.figure("flaydgui_painted_100000_entries_over_verify_plus_zoom", checked(largeChecked, paintedLarge), kLimit);
    runner.figure("flaydgui_painted_10_entries_over_floor_plus_zooms", checked(smallChecked, paintedSmall), kLimit);
    return runner.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
