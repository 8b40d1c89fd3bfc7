// FlaydGUI as a user meets it: the program started as a process under a real X server (Xvfb, on a
// display of its own), found by its window titles and driven with xdotool's keystrokes; its files
// compared with the console editor's. Screenshots go to KIT_UI_SCREENSHOTS when it is set.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/x_display.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Quorvane DVD File Layout Description Editor";

bool onPath(const std::string& program) {
    platform::CapturedRun run;
    platform::ProcessOptions options;
    options.searchPath = true;
    return platform::runAndCapture({"which", program}, run, options) && run.status.success();
}

class X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb") || !onPath("xdotool")) return;
        // Xvfb picks a free display itself: test programs started side by side never share one.
        server_.emplace("1280x1024x24");
        display_ = server_->display();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no Xvfb or xdotool here";
        fs::create_directories(work_.file("registry/machine"));
        fs::create_directories(work_.file("registry/user"));
        fs::create_directories(work_.file("tmp"));
        root_ = work_.makeDir("dvdroot");
        work_.makeFile("dvdroot/boot.dol", 2000);
        work_.makeFile("dvdroot/data/a.bin", 3000);
    }

    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"DISPLAY", display_},
                {"QT_QPA_PLATFORM", "xcb"},
                {"VARNEL_REGISTRY_ROOT", work_.file("registry")},
                {"TMPDIR", work_.file("tmp")}};
    }

    // xdotool with the arguments on the test's display; a search with --sync is bounded.
    static platform::CapturedRun xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), {"timeout", "60", "xdotool"});
        platform::ProcessOptions options;
        options.searchPath = true;
        options.environment = {{"DISPLAY", display_}};
        platform::CapturedRun run;
        platform::runAndCapture(args, run, options);
        return run;
    }
    // The id of the first window whose title matches the pattern, once it is mapped.
    static std::string waitForWindow(const std::string& pattern) {
        return server_->waitForWindowMatching(pattern, 60000);
    }
    static void keys(const std::string& window, const std::vector<std::string>& keys) {
        xdotool({"windowfocus", "--sync", window});
        std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        xdotool(args);
    }
    static void type(const std::string& window, const std::string& text) {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"type", "--delay", "30", text});
    }
    void screenshot(const std::string& name) const {
        const char* dir = std::getenv("KIT_UI_SCREENSHOTS");
        if (!dir || !*dir) return;
        fs::create_directories(dir);
        platform::ProcessOptions options;
        options.environment = {{"DISPLAY", display_}};
        platform::CapturedRun run;
        platform::runAndCapture(
            {kit_test::besideSelf("flayd_gui_x11_screenshot"), std::string(dir) + "/" + name + ".png"}, run, options);
    }

    std::optional<platform::Process> startEditor(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.workingDirectory = work_.path();
        options.environment = environment();
        auto started = platform::Process::start(argv, options);
        if (!started) return std::nullopt;
        return std::move(*started);
    }
    // Waits for the end of the editor (bounded; killed after it).
    static platform::ExitStatus finish(platform::Process& editor) {
        for (int attempt = 0; attempt < 1500; ++attempt) {
            if (auto status = editor.tryWait()) return *status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the editor did not end";
        editor.sendSignal(SIGKILL);
        return editor.wait();
    }
    platform::CapturedRun console(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {kit_test::besideSelf("Flayd"), "-nologo"};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.workingDirectory = work_.path();
        options.environment = environment();
        platform::CapturedRun run;
        EXPECT_TRUE(platform::runAndCapture(argv, run, options));
        return run;
    }

    // The window's place and size as the X server has them: x, y, width, height.
    static std::vector<int> geometryOf(const std::string& window) {
        const std::string out = xdotool({"getwindowgeometry", window}).out;
        std::vector<int> values;
        int x = 0, y = 0, w = 0, h = 0;
        const std::size_t position = out.find("Position: ");
        const std::size_t geometry = out.find("Geometry: ");
        if (position == std::string::npos || geometry == std::string::npos) return values;
        if (std::sscanf(out.c_str() + position, "Position: %d,%d", &x, &y) != 2) return values;
        if (std::sscanf(out.c_str() + geometry, "Geometry: %dx%d", &w, &h) != 2) return values;
        return {x, y, w, h};
    }
    void writeSavedRect(int left, int top, int right, int bottom) const {
        platform::SettingsStore store({work_.file("registry/machine"), work_.file("registry/user")}, true);
        const std::string key = "Software\\Varnel\\Quorvane DVD File Layout Description Editor\\MainDialog";
        const std::pair<const char*, int> values[] = {
            {"DialogLeft", left}, {"DialogRight", right}, {"DialogTop", top}, {"DialogBottom", bottom}};
        for (const auto& [name, value] : values)
            ASSERT_TRUE(store.writeNumber(platform::Hive::User, key, name, static_cast<std::uint32_t>(value)));
    }
    std::string startAndWait(std::optional<platform::Process>& editor) {
        editor = startEditor(kit_test::besideSelf("FlaydGUI"), {});
        if (!editor) return std::string();
        return waitForWindow(std::string(kTitle) + " - \\[Untitle\\.vxq\\]$");
    }

    static inline std::optional<kit_test::XDisplay> server_;
    static inline std::string display_;
    kit_test::ScratchDir work_{"flaydgui-e2e"};
    std::string root_;
};

}  // namespace

TEST_F(X11Test, ChangesAFieldSavesThroughTheFileMenuAndWritesTheConsoleEditorsFile) {
    const std::string made = work_.file("made.vxq");
    ASSERT_TRUE(console({"-new", made, "-dr=" + root_, "-gs=GAME", "-gn=End to end"}).status.success());
    const std::string gui = work_.write("gui.vxq", kit_test::readFile(made));
    const std::string expected = work_.write("expected.vxq", kit_test::readFile(made));
    ASSERT_TRUE(console({"-change", expected, "-gs=ZZME"}).status.success());

    auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", gui});
    ASSERT_TRUE(editor.has_value());
    const std::string window = waitForWindow(std::string(kTitle) + " - \\[.*gui\\.vxq \\*\\]$");
    ASSERT_FALSE(window.empty());
    screenshot("e2e_started");
    // The tab control has the focus: the next tab is Disk ID, whose first field, the Game ID,
    // takes the focus; typing overwrites from its start.
    keys(window, {"Right", "Home"});
    type(window, "zz");
    screenshot("e2e_edited");
    keys(window, {"alt+f", "Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*gui\\.vxq\\]$").empty());
    screenshot("e2e_saved");
    EXPECT_EQ(kit_test::readFile(gui), kit_test::readFile(expected));

    keys(window, {"alt+f", "x"});
    const platform::ExitStatus status = finish(*editor);
    EXPECT_TRUE(status.success()) << status.code;
}

TEST_F(X11Test, TheBb2ChooserOffersNothingBeyondALinkThatLeadsOutOfTheDvdRoot) {
    // Links out of the DVD root: a folder, and a file that would be the last one listed.
    const std::string outside = work_.write("outside/zz_secret.bxe", "secret");
    fs::create_directory_symlink(fs::path(outside).parent_path(), fs::path(root_) / "etc");
    fs::create_symlink(outside, fs::path(root_) / "zz_outside.bxe");
    const std::string gui = work_.file("bb2.vxq");
    ASSERT_TRUE(console({"-new", gui, "-dr=" + root_}).status.success());

    auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", gui});
    ASSERT_TRUE(editor.has_value());
    const std::string window = waitForWindow(std::string(kTitle) + " - \\[.*bb2\\.vxq.*\\]$");
    ASSERT_FALSE(window.empty());
    // The tab control has the focus; a step right opens the next page and gives its first field the
    // focus, Shift+Tab gives it back. On the BB2 page the field after Game App is its "..." button.
    keys(window, {"Right", "shift+Tab", "Right", "Tab", "space"});
    const std::string chooser = waitForWindow("^Open$");
    ASSERT_FALSE(chooser.empty());
    // The list has the focus; its last entry is the last file the chooser offers.
    keys(chooser, {"End"});
    screenshot("e2e_bb2_chooser");
    keys(chooser, {"Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*bb2\\.vxq \\*\\]$").empty());
    keys(window, {"alt+f", "Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*bb2\\.vxq\\]$").empty());
    EXPECT_NE(kit_test::readFile(gui).find("\r\nGameApp=boot.dol\r\n"), std::string::npos);

    keys(window, {"alt+f", "x"});
    const platform::ExitStatus status = finish(*editor);
    EXPECT_TRUE(status.success()) << status.code;
}

TEST_F(X11Test, WithoutItsLibrariesTheEditorSaysSoInTheOrderOfStartUpAndEnds) {
    // The program alone, without the kit's library directory beside it.
    const std::string bin = work_.makeDir("alone/bin");
    const std::string program = bin + "/FlaydGUI";
    fs::copy_file(kit_test::besideSelf("FlaydGUI"), program);
    auto editor = startEditor(program, {});
    ASSERT_TRUE(editor.has_value());
    const std::string error = waitForWindow("^Error$");
    ASSERT_FALSE(error.empty());
    screenshot("e2e_no_version_library");
    keys(error, {"Return"});
    const std::string commandLine = waitForWindow("^Command Line Error$");
    ASSERT_FALSE(commandLine.empty());
    screenshot("e2e_no_layout_library");
    keys(commandLine, {"Return"});
    const platform::ExitStatus status = finish(*editor);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 202);
}

TEST_F(X11Test, TheWindowComesBackWhereItWasClosedUnlessItWasOffTheScreen) {
    std::optional<platform::Process> editor;
    std::string window = startAndWait(editor);
    ASSERT_FALSE(window.empty());
    xdotool({"windowmove", "--sync", window, "100", "120"});
    xdotool({"windowsize", "--sync", window, "800", "650"});
    ASSERT_EQ(geometryOf(window), (std::vector<int>{100, 120, 800, 650}));
    keys(window, {"alt+f", "x"});
    EXPECT_TRUE(finish(*editor).success());

    window = startAndWait(editor);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(geometryOf(window), (std::vector<int>{100, 120, 800, 650}));
    screenshot("e2e_restored");
    keys(window, {"alt+f", "x"});
    EXPECT_TRUE(finish(*editor).success());

    // Saved while minimised: off the screen, so the window opens where the system puts it.
    writeSavedRect(-32000, -32000, -31840, -31970);
    window = startAndWait(editor);
    ASSERT_FALSE(window.empty());
    const std::vector<int> placed = geometryOf(window);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_GE(placed[0], 0);
    EXPECT_GE(placed[1], 0);
    keys(window, {"alt+f", "x"});
    EXPECT_TRUE(finish(*editor).success());
}

namespace {

// The user-file lines of a layout file, in order.
std::vector<std::string> userFileLines(const std::string& text) {
    std::vector<std::string> lines;
    bool inSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '[')
            inSection = line == "[UserFiles]";
        else if (inSection && !line.empty())
            lines.push_back(line.substr(0, line.find(',')));
        start = end + 2;
    }
    return lines;
}

}  // namespace

class X11ListTest : public X11Test {
protected:
    // A picture of the screen as it is now.
    QImage grab(const std::string& name) const {
        const std::string file = work_.file(name + ".png");
        platform::ProcessOptions options;
        options.environment = {{"DISPLAY", display_}};
        platform::CapturedRun run;
        platform::runAndCapture({kit_test::besideSelf("flayd_gui_x11_screenshot"), file}, run, options);
        return QImage(QString::fromStdString(file));
    }
    static void mouse(const std::vector<std::string>& args) { server_->xdotool(args); }
};

TEST_F(X11ListTest, ARowDraggedBelowTheRowsMovesToTheEndAndVerifyReportsAMissingFile) {
    const std::string gui = work_.file("list.vxq");
    ASSERT_TRUE(console({"-new", gui, "-dr=" + root_}).status.success());
    ASSERT_EQ(userFileLines(kit_test::readFile(gui)),
              (std::vector<std::string>{".", "boot.dol", "data\\.", "data\\a.bin"}));
    auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", gui});
    ASSERT_TRUE(editor.has_value());
    const std::string window = waitForWindow(std::string(kTitle) + " - \\[.*list\\.vxq.*\\]$");
    ASSERT_FALSE(window.empty());
    const std::vector<int> placed = geometryOf(window);
    ASSERT_EQ(placed.size(), 4u);
    struct {
        int x, y, width, height;
    } const g{placed[0], placed[1], placed[2], placed[3]};
    ASSERT_GT(g.width, 0);

    // A click in the list's blank area below its rows gives it the focus; Home selects the first
    // row. What changes on the screen is that row: its place and height.
    const int blankX = g.x + g.width / 2;
    const int blankY = g.y + g.height - 70;
    mouse({"mousemove", "--sync", std::to_string(blankX), std::to_string(blankY)});
    mouse({"click", "1"});
    // Each picture is taken once the screen has settled (two pictures alike in a row).
    const auto settled = [&](const std::string& name, const QImage* unlike) {
        QImage last = grab(name);
        kit_test::waitUntil(
            [&] {
                QImage next = grab(name);
                const bool still = !next.isNull() && next == last && (!unlike || next != *unlike);
                last = std::move(next);
                return still;
            },
            4000);
        return last;
    };
    const QImage before = settled("before", nullptr);
    keys(window, {"Home"});
    const QImage after = settled("after", &before);
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    // The row is the first run of lines that changed across most of the window's width.
    int top = -1, bottom = -1;
    for (int y = g.y; y < g.y + g.height && y < after.height(); ++y) {
        int changed = 0;
        for (int x = g.x; x < g.x + g.width && x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
        if (changed > g.width / 3) {
            if (top < 0) top = y;
            bottom = y;
        } else if (top >= 0) {
            break;
        }
    }
    ASSERT_GE(top, 0) << "the selected row was not seen";
    const int rowHeight = bottom - top + 1;
    ASSERT_GT(rowHeight, 4);
    screenshot("e2e_list_row_selected");

    // Saved first, so that the title's mark shows the drop.
    keys(window, {"alt+f", "Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*list\\.vxq\\]$").empty());

    // The second row (boot.dol) dragged into the blank area below the rows: the button goes down
    // on the row, the cursor moves until the drag's picture shows, then on to the blank area.
    const int rowX = g.x + g.width / 3;
    const int rowY = top + rowHeight + rowHeight / 2;
    // The cursor goes on down a few pixels at a time, as a hand moves it, until the drag's picture
    // shows. A press that came while the window was still busy with the save (disabled under its
    // progress dialog) is let go and made again.
    bool dragging = false;
    for (int attempt = 0; attempt < 4 && !dragging; ++attempt) {
        mouse({"mousemove", "--sync", std::to_string(rowX), std::to_string(rowY)});
        mouse({"mousedown", "1"});
        for (int step = 1; step <= 12 && !dragging; ++step) {
            const int y = rowY + std::min(step * 4, 3 * rowHeight);
            mouse({"mousemove", "--sync", std::to_string(rowX), std::to_string(y)});
            dragging = !server_->waitForWindowMatching("^KVX DVD Editor$", step < 12 ? 300 : 5000).empty();
        }
        if (!dragging) mouse({"mouseup", "1"});
    }
    ASSERT_TRUE(dragging) << "the drag did not start (row at " << rowX << "," << rowY << ", height " << rowHeight
                          << ")";
    for (int step = 1; step <= 4; ++step)
        mouse({"mousemove", "--sync", std::to_string(rowX), std::to_string(rowY + step * (blankY - rowY) / 4)});
    screenshot("e2e_list_dragging");
    mouse({"mouseup", "1"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*list\\.vxq \\*\\]$").empty());
    screenshot("e2e_list_dropped");
    keys(window, {"alt+f", "Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*list\\.vxq\\]$").empty());
    EXPECT_EQ(userFileLines(kit_test::readFile(gui)),
              (std::vector<std::string>{".", "data\\.", "data\\a.bin", "boot.dol"}));

    // File > "Verify ..." with a file of the list gone: the box names the finding.
    fs::remove(fs::path(root_) / "data" / "a.bin");
    // The menu's keys pass over Save, greyed since the save.
    keys(window, {"alt+f", "Down", "Down", "Down", "Return"});
    const std::string verify = waitForWindow("^Verify$");
    ASSERT_FALSE(verify.empty());
    screenshot("e2e_verify");
    keys(verify, {"Return"});
    keys(window, {"alt+f", "x"});  // saved: nothing to ask
    const platform::ExitStatus status = finish(*editor);
    EXPECT_TRUE(status.success()) << status.code;
}
