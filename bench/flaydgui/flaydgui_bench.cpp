// FlaydGUI as a user starts it: the program run as a process under Xvfb on "-change LAYOUT", timed
// from its start to its main window shown (mapped) and to its first complete paint (the last change
// of the window's picture, watched until it has stayed the same for a while), with layouts of 10,
// 10,000 and 100,000 entries. Against it, the floor of any Qt program here: flaydgui_floor, a
// minimal Qt Widgets program of the kit's build that shows an empty dialog, timed the same way; and
// the layout library's load of each layout, timed in a fresh process of this program. The runs
// alternate, a round each; every time is the median of the rounds.
//
// Usage: flaydgui_bench [rounds [entries...]]   (default 5, and 10 10000 100000 entries; the trees
// are made in $TMPDIR)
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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/figure.h"
#include "bench/support/layout_bench.h"
#include "bench/support/runner.h"
#include "bench/support/self_side.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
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

constexpr double kLimit = 1.5;
// The picture counts as complete once it has not changed for this long.
constexpr auto kSettled = std::chrono::milliseconds(1500);
constexpr auto kBound = std::chrono::seconds(60);

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Startup {
    double shown = 0;    // seconds from the start to the window mapped
    double painted = 0;  // seconds from the start to the last change of its picture
};

// Watches the top-level windows of one X display.
class Watcher {
public:
    explicit Watcher(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (!x_) bench::FailBenchmark("cannot open the display " + display);
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }
    ~Watcher() {
        if (x_) XCloseDisplay(x_);
    }

    // Starts the program and times its window whose name holds `title`; the program is ended
    // afterwards.
    Startup Time(const std::vector<std::string>& argv, const Environment& environment, const std::string& title) {
        Drain();
        platform::ProcessOptions options;
        options.environment = environment;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        options.stdinFd = null;
        options.stdoutFd = null;
        options.stderrFd = null;
        const Clock::time_point start = Clock::now();
        auto process = platform::Process::start(argv, options);
        ::close(null);
        if (!process) bench::FailBenchmark(argv.front() + " cannot be started");
        // A program that failed is ended before the benchmark is abandoned.
        const auto fail = [&](const std::string& why) {
            if (process->running()) kit_test::signalUntilEnded(*process, SIGKILL);
            bench::FailBenchmark(argv.front() + why);
        };
        Startup startup;
        Window window = 0;
        while (window == 0) {
            if (Since(start) > std::chrono::duration<double>(kBound).count() || process->tryWait())
                fail(" showed no window named \"" + title + "\"");
            if (!WaitForEvent(2)) continue;
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == MapNotify && Named(event.xmap.window, title)) {
                startup.shown = Since(start);
                window = event.xmap.window;
            }
        }
        std::vector<unsigned char> last;
        Clock::time_point changed = Clock::now();
        startup.painted = Since(start);
        while (Clock::now() - changed < kSettled) {
            if (Since(start) > std::chrono::duration<double>(kBound).count()) fail(": the picture never settled");
            std::vector<unsigned char> picture = Picture(window);
            if (picture != last) {
                startup.painted = Since(start);
                changed = Clock::now();
                last = std::move(picture);
            }
            ::usleep(4000);
        }
        kit_test::signalUntilEnded(*process, SIGTERM);
        return startup;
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

    // The window's pixels; empty while it cannot be read.
    std::vector<unsigned char> Picture(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x_, window, &attributes) || attributes.map_state != IsViewable) return {};
        XImage* image = XGetImage(x_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return {};
        const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
        std::vector<unsigned char> picture(bytes,
                                           bytes + static_cast<std::size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return picture;
    }

    Display* x_;
};

// In a fresh process of this program: the library's load of the layout, in seconds.
int MeasureLoad(const char* layout) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    const Clock::time_point start = Clock::now();
    const bool ok = d->Load(layout, true, nullptr, nullptr, nullptr);
    const double seconds = Since(start);
    const int entries = d->GetUserFileCount();
    DestroyVXQ(d);
    if (!ok || entries == 0) return 1;
    bench::PrintValue("seconds", seconds);
    return 0;
}

// The library's load of the layout in a fresh process of this program, as it times it.
double LoadSeconds(bench::Runner& runner, const fs::path& layout, const Environment& environment) {
    bench::Side load = bench::SelfSide("the load of " + layout.string(), {"load", layout.string()});
    load.environment = environment;
    return runner.require(load).seconds;
}

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) {
        return side->size() == 2 && (*side)[0] == "load" ? MeasureLoad((*side)[1].c_str()) : 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {10, 10000, 100000};
    const kit_test::ScratchDir scratch("flaydgui-bench");
    const kit_test::ScratchSettings settings;
    const fs::path work = scratch.path();
    kit_test::XDisplay server("1280x1024x24");
    Environment environment = server.environment();
    environment.push_back(settings.environment());
    // The programs' runtime directory lies in the scratch tree too, and goes with it.
    const std::string runtime = scratch.makeDir("runtime");
    fs::permissions(runtime, fs::perms::owner_all);
    environment.emplace_back("XDG_RUNTIME_DIR", runtime);
    Watcher watcher(server.display());

    // The layouts, made by the console editor from generated trees.
    bench::Runner runner;
    std::map<int, fs::path> layouts;
    for (const int files : sizes) {
        const fs::path root = work / ("root" + std::to_string(files));
        bench::MakeTree(root, files);
        layouts[files] = work / ("layout" + std::to_string(files) + ".vxq");
        bench::Side made = bench::ProgramSide(
            "Flayd -new of " + std::to_string(files) + " files",
            {kit_test::besideSelf("Flayd"), "-nologo", "-new", "-dr=" + root.string(), layouts[files].string()},
            environment);
        made.output = "/dev/null";
        made.mustMake = layouts[files].string();
        runner.require(made);
    }

    const std::vector<std::string> floorProgram{kit_test::besideSelf("flaydgui_floor")};
    const auto editor = [&](int files) {
        return std::vector<std::string>{kit_test::besideSelf("FlaydGUI"), "-change", layouts[files].string()};
    };
    const std::string editorTitle = "Quorvane DVD File Layout Description Editor - [";
    watcher.Time(floorProgram, environment, "flaydgui floor");  // the warm-up
    watcher.Time(editor(sizes.front()), environment, editorTitle);

    std::vector<double> floorShown, floorPainted;
    std::map<int, std::vector<double>> shown, painted, loads;
    for (int round = 0; round < rounds; ++round) {
        const Startup floor = watcher.Time(floorProgram, environment, "flaydgui floor");
        floorShown.push_back(floor.shown);
        floorPainted.push_back(floor.painted);
        for (const int files : sizes) {
            const Startup started = watcher.Time(editor(files), environment, editorTitle);
            shown[files].push_back(started.shown);
            painted[files].push_back(started.painted);
            loads[files].push_back(LoadSeconds(runner, layouts[files], environment));
        }
    }
    const double floorShownSeconds = bench::Median(floorShown);
    const double floorPaintedSeconds = bench::Median(floorPainted);
    std::printf("floor (flaydgui_floor): window shown %.1f ms, painted %.1f ms\n", floorShownSeconds * 1e3,
                floorPaintedSeconds * 1e3);
    for (const int files : sizes) {
        std::printf("FlaydGUI -change, %d entries: window shown %.1f ms, painted %.1f ms; library load %.1f ms\n",
                    files, bench::Median(shown[files]) * 1e3, bench::Median(painted[files]) * 1e3,
                    bench::Median(loads[files]) * 1e3);
    }
    bench::PrintFigure("flaydgui_shown_" + std::to_string(sizes.front()) + "_entries_over_floor",
                       bench::Median(shown[sizes.front()]) / floorShownSeconds, kLimit);
    for (const int files : sizes) {
        bench::PrintFigure("flaydgui_painted_" + std::to_string(files) + "_entries_over_floor_and_load",
                           bench::Median(painted[files]) / (floorPaintedSeconds + bench::Median(loads[files])), kLimit);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
