// FlaydGUI as a user meets it: the program started as a process under a real X server (Xvfb, on a
// display of its own), found by its window titles and driven with xdotool's keystrokes; its files
// compared with the console editor's. Screenshots go to KIT_UI_SCREENSHOTS when it is set.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/x_display.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Quorvane DVD File Layout Description Editor";

class X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        missing_ = kit_test::XDisplay::missingProgram();
        if (!missing_.empty()) return;
        // Xvfb picks a free display itself: test programs started side by side never share one.
        server_.emplace("1280x1024x24");
        display_ = server_->display();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no " << missing_ << " here";
        kit_test::makeDirectories(work_.file("registry/machine"));
        kit_test::makeDirectories(work_.file("registry/user"));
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
        EXPECT_TRUE(platform::runAndCapture(args, run, options));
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
    // The program's pop-up menu that is open, if any: a window of its class that has no title of
    // its own (it is named after the program).
    static std::string openMenu() {
        std::string ids;
        if (!server_->xdotool({"search", "--onlyvisible", "--class", "^FlaydGUI$"}, &ids)) return std::string();
        std::size_t start = 0;
        while (start < ids.size()) {
            std::size_t end = ids.find('\n', start);
            if (end == std::string::npos) end = ids.size();
            std::string id = ids.substr(start, end - start);
            std::string name;
            if (server_->xdotool({"getwindowname", id}, &name) && name == "FlaydGUI") return id;
            start = end + 1;
        }
        return std::string();
    }
    // A menu of the window's bar opened with its key (alt+f), then the keys within it once it is
    // seen open, as a hand waits for the menu before it moves in it: keys sent while the menu is
    // still opening would go to the window instead.
    static void menuKeys(const std::string& window, const std::string& menuKey,
                         const std::vector<std::string>& within) {
        keys(window, {menuKey});
        EXPECT_TRUE(kit_test::waitUntil([] { return !openMenu().empty(); })) << menuKey << " opened no menu";
        std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "30"};
        args.insert(args.end(), within.begin(), within.end());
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
        EXPECT_TRUE(platform::runAndCapture(
            {kit_test::besideSelf("flayd_gui_x11_screenshot"), std::string(dir) + "/" + name + ".png"}, run, options));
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
        EXPECT_TRUE(editor.sendSignal(SIGKILL));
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

    // The window's place on the screen and its size as the X server has them: x, y, width,
    // height. (xwininfo's: xdotool counts a window manager's frame twice.)
    static std::vector<int> geometryOf(const std::string& window) {
        const std::vector<int> g = server_->windowGeometry(window);
        return g.size() == 4 ? g : std::vector<int>{};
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
    static inline std::string missing_;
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
    ASSERT_TRUE(console({"-change", expected, "-gs=ZZGA"}).status.success());

    auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", gui});
    ASSERT_TRUE(editor.has_value());
    const std::string window = waitForWindow(std::string(kTitle) + " - \\[.*gui\\.vxq \\*\\]$");
    ASSERT_FALSE(window.empty());
    screenshot("e2e_started");
    // The tab control has the focus: the next tab is Disk ID, whose first field, the Game ID,
    // takes the focus; typed at its start, letters go in front and push its last ones out.
    keys(window, {"Right", "Home"});
    type(window, "zz");
    screenshot("e2e_edited");
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*gui\\.vxq\\]$").empty());
    screenshot("e2e_saved");
    EXPECT_EQ(kit_test::readFile(gui), kit_test::readFile(expected));

    menuKeys(window, "alt+f", {"x"});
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
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[.*bb2\\.vxq\\]$").empty());
    EXPECT_NE(kit_test::readFile(gui).find("\r\nGameApp=boot.dol\r\n"), std::string::npos);

    menuKeys(window, "alt+f", {"x"});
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
    // Moved and sized by the user (a window manager puts its frame at the place, the window
    // inside it).
    xdotool({"windowmove", "--sync", window, "100", "120"});
    xdotool({"windowsize", "--sync", window, "800", "650"});
    const std::vector<int> left = geometryOf(window);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(std::vector<int>(left.begin() + 2, left.end()), (std::vector<int>{800, 650}));
    if (server_->windowManager().empty()) {
        EXPECT_EQ(left, (std::vector<int>{100, 120, 800, 650}));
    }
    menuKeys(window, "alt+f", {"x"});
    EXPECT_TRUE(finish(*editor).success());

    window = startAndWait(editor);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(geometryOf(window), left);
    screenshot("e2e_restored");
    menuKeys(window, "alt+f", {"x"});
    EXPECT_TRUE(finish(*editor).success());

    // Saved while minimised: off the screen, so the window opens where the system puts it.
    writeSavedRect(-32000, -32000, -31840, -31970);
    window = startAndWait(editor);
    ASSERT_FALSE(window.empty());
    const std::vector<int> placed = geometryOf(window);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_GE(placed[0], 0);
    EXPECT_GE(placed[1], 0);
    menuKeys(window, "alt+f", {"x"});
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
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where the list's rows lie on the screen: a point across from them in the File Name column,
    // the first row's top and the height of a row.
    struct Rows {
        int x = 0, top = -1, height = 0;
        int y(int row) const { return top + row * height + height / 2; }
    };

    void TearDown() override {
        // An editor that a failed test leaves behind ends here.
        if (editor_ && !editor_->tryWait()) kit_test::signalUntilEnded(*editor_, SIGTERM);
        X11Test::TearDown();
    }

    // A picture of the screen as it is now.
    QImage grab(const std::string& name) const {
        const std::string file = work_.file(name + ".png");
        platform::ProcessOptions options;
        options.environment = {{"DISPLAY", display_}};
        platform::CapturedRun run;
        EXPECT_TRUE(platform::runAndCapture({kit_test::besideSelf("flayd_gui_x11_screenshot"), file}, run, options));
        return QImage(QString::fromStdString(file));
    }
    // The picture once the screen has settled (two pictures alike in a row), and unlike `unlike`.
    QImage settled(const std::string& name, const QImage* unlike = nullptr) const {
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
    }
    static void mouse(const std::vector<std::string>& args) { xdotool(args); }
    // The pointer to a point, once it is there. (Asked to wait for a move that is not needed,
    // xdotool waits for its own bound: a pointer already there stays.)
    static void pointerTo(int x, int y) {
        std::string out;
        int atX = -1, atY = -1;
        if (server_->xdotool({"getmouselocation"}, &out) && std::sscanf(out.c_str(), "x:%d y:%d", &atX, &atY) == 2 &&
            atX == x && atY == y)
            return;
        mouse({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    static Geometry geometry(const std::string& window) {
        const std::vector<int> v = geometryOf(window);
        return v.size() == 4 ? Geometry{v[0], v[1], v[2], v[3]} : Geometry{};
    }
    // The pointer goes from one point to the next of `path` in `steps` small steps with a pause
    // after each, as a hand moves it. (A move that waits for the pointer can wait long while a drag
    // holds the pointer: the pauses give the program its time instead.)
    static void glide(const std::vector<std::pair<int, int>>& path, int steps) {
        const int legs = static_cast<int>(path.size()) - 1;
        std::pair<int, int> at = path.front();
        for (int leg = 0; leg < legs; ++leg) {
            const auto [x0, y0] = path[static_cast<std::size_t>(leg)];
            const auto [x1, y1] = path[static_cast<std::size_t>(leg) + 1];
            const int legSteps = std::max(1, steps / legs);
            for (int i = 1; i <= legSteps; ++i) {
                const std::pair<int, int> next{x0 + (x1 - x0) * i / legSteps, y0 + (y1 - y0) * i / legSteps};
                if (next != at) mouse({"mousemove", std::to_string(next.first), std::to_string(next.second)});
                at = next;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
    }
    static bool waitGone(const std::string& pattern) {
        return kit_test::waitUntil([&] { return server_->waitForWindowMatching(pattern, 0).empty(); }, 30000);
    }
    // The editor's window with the title it shows for `file`, modified or not.
    static std::string waitForTitle(const std::string& file, bool modified, int boundMs = 60000) {
        return server_->waitForWindowMatching(
            std::string(kTitle) + " - \\[.*" + file + (modified ? " \\*" : "") + "\\]$", boundMs);
    }

    // Starts the editor on a layout file and waits for its window.
    std::string startOn(const std::string& layout, const std::string& name) {
        editor_ = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", layout});
        if (!editor_) return std::string();
        return waitForWindow(std::string(kTitle) + " - \\[.*" + name + ".*\\]$");
    }
    // A click in the list's blank area below its rows gives it the focus; Home selects the first
    // row. What changes on the screen is that row: its place and height.
    Rows findRows(const std::string& window, const Geometry& g) {
        pointerTo(blankX(g), blankY(g));
        clickThenPause("1");
        const QImage before = settled("before");
        keys(window, {"Home"});
        const QImage after = settled("after", &before);
        Rows rows;
        if (before.isNull() || before.size() != after.size()) return rows;
        // The row is the first run of lines that changed across most of the window's width.
        int bottom = -1;
        for (int y = g.y; y < g.y + g.height && y < after.height(); ++y) {
            int changed = 0;
            for (int x = g.x; x < g.x + g.width && x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
            if (changed > g.width / 3) {
                if (rows.top < 0) rows.top = y;
                bottom = y;
            } else if (rows.top >= 0) {
                break;
            }
        }
        rows.x = g.x + g.width / 3;
        rows.height = bottom - rows.top + 1;
        return rows;
    }
    static int blankX(const Geometry& g) { return g.x + g.width / 2; }
    static int blankY(const Geometry& g) { return g.y + g.height - 70; }

    // A click, and a hand's pause after it: longer than a double click's interval, so that the
    // next click on the same place is a click of its own.
    static void clickThenPause(const char* button) {
        mouse({"click", button});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    // Rows selected as a hand selects them: a click on the first, Ctrl and a click on the others.
    static void selectRows(const Rows& rows, const std::vector<int>& selected) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            pointerTo(rows.x, rows.y(selected[i]));
            if (i > 0) mouse({"keydown", "Control_L"});
            clickThenPause("1");
            if (i > 0) mouse({"keyup", "Control_L"});
        }
    }
    // A drag with the button down on row `from`, through the rows of `via` (reached in 40 small
    // steps with pauses), let go on the last of them; true when the drag's picture was seen.
    bool dragRows(const Rows& rows, int from, const std::vector<int>& via, const std::string& shot) {
        std::vector<std::pair<int, int>> path = {{rows.x, rows.y(from)}};
        for (int row : via) path.emplace_back(rows.x, rows.y(row));
        pointerTo(rows.x, rows.y(from));
        mouse({"mousedown", "1"});
        glide(path, 40);
        const bool seen = !server_->waitForWindow("KVX DVD Editor", 5000).empty();
        screenshot(shot);
        mouse({"mouseup", "1"});
        return seen;
    }
    // The centres of the items of the open context menu, top to bottom; greyed items and
    // separators are left out.
    std::vector<int> menuItems(const std::string& menu) const {
        const Geometry m = geometry(menu);
        const QImage screen = settled("menu");
        std::vector<int> centres;
        int start = -1;
        for (int y = m.y; y <= m.y + m.height && y < screen.height(); ++y) {
            bool ink = false;
            for (int x = m.x + m.width / 8; y < m.y + m.height && x < m.x + m.width * 7 / 8 && !ink; ++x)
                ink = qGray(screen.pixel(x, y)) < 128;
            if (ink && start < 0) start = y;
            if (!ink && start >= 0) {
                if (y - start >= 4) centres.push_back((start + y - 1) / 2);
                start = -1;
            }
        }
        return centres;
    }
    // A right click on a row opens the list's menu; the item counted from the top among those not
    // greyed is clicked with the mouse.
    void menuCommand(const Rows& rows, int row, int item) { menuCommandAt(rows.x, rows.y(row), item); }
    // The same with a right click at a point of the screen.
    void menuCommandAt(int x, int y, int item) {
        pointerTo(x, y);
        clickThenPause("3");
        std::string menu;
        kit_test::waitUntil([&] { return !(menu = openMenu()).empty(); });
        ASSERT_FALSE(menu.empty()) << "the list's menu did not open";
        const std::vector<int> items = menuItems(menu);
        ASSERT_GT(items.size(), static_cast<std::size_t>(item));
        const Geometry m = geometry(menu);
        glide({{x, y}, {m.x + m.width / 3, items[static_cast<std::size_t>(item)]}}, 10);
        clickThenPause("1");
        ASSERT_TRUE(kit_test::waitUntil([] { return openMenu().empty(); })) << "the menu stayed open";
    }
    // File > Save; the user-file lines of the file once the title has lost its mark.
    std::vector<std::string> save(const std::string& window, const std::string& file, const std::string& name) {
        menuKeys(window, "alt+f", {"Down", "Down", "Return"});
        EXPECT_FALSE(waitForTitle(name, false).empty()) << "the save did not end";
        return userFileLines(kit_test::readFile(file));
    }

    std::optional<platform::Process> editor_;
};

// The item numbers of the list's menu, counted among the items not greyed.
constexpr int kMenuEditEntry = 5;
constexpr int kMenuCut = 9;
constexpr int kMenuPasteAfter = 10;
constexpr int kMenuPasteBefore = 11;

TEST_F(X11ListTest, ARowDraggedBelowTheRowsMovesToTheEndAndVerifyReportsAMissingFile) {
    const std::string gui = work_.file("list.vxq");
    ASSERT_TRUE(console({"-new", gui, "-dr=" + root_}).status.success());
    ASSERT_EQ(userFileLines(kit_test::readFile(gui)),
              (std::vector<std::string>{".", "boot.dol", "data\\.", "data\\a.bin"}));
    const std::string window = startOn(gui, "list\\.vxq");
    ASSERT_FALSE(window.empty());
    const Geometry g = geometry(window);
    ASSERT_GT(g.width, 0);
    const Rows rows = findRows(window, g);
    ASSERT_GE(rows.top, 0) << "the selected row was not seen";
    ASSERT_GT(rows.height, 4);
    screenshot("e2e_list_row_selected");

    // Saved first, so that the title's mark shows the drop.
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForTitle("list\\.vxq", false).empty());

    // The second row (boot.dol) dragged into the blank area below the rows: the button goes down
    // on the row, the cursor moves until the drag's picture shows, then on to the blank area.
    const int rowX = rows.x;
    const int rowY = rows.y(1);
    const int blank = blankY(g);
    // The cursor goes on down a few pixels at a time, as a hand moves it, until the drag's picture
    // shows. A press that came while the window was still busy with the save (disabled under its
    // progress dialog) is let go and made again.
    bool dragging = false;
    for (int attempt = 0; attempt < 4 && !dragging; ++attempt) {
        pointerTo(rowX, rowY);
        mouse({"mousedown", "1"});
        for (int step = 1; step <= 12 && !dragging; ++step) {
            pointerTo(rowX, rowY + std::min(step * 4, 3 * rows.height));
            dragging = !server_->waitForWindowMatching("^KVX DVD Editor$", step < 12 ? 300 : 5000).empty();
        }
        if (!dragging) mouse({"mouseup", "1"});
    }
    ASSERT_TRUE(dragging) << "the drag did not start (row at " << rowX << "," << rowY << ", height " << rows.height
                          << ")";
    for (int step = 1; step <= 4; ++step) pointerTo(rowX, rowY + step * (blank - rowY) / 4);
    screenshot("e2e_list_dragging");
    mouse({"mouseup", "1"});
    ASSERT_FALSE(waitForTitle("list\\.vxq", true).empty());
    screenshot("e2e_list_dropped");
    EXPECT_EQ(save(window, gui, "list\\.vxq"), (std::vector<std::string>{".", "data\\.", "data\\a.bin", "boot.dol"}));

    // File > "Verify ..." with a file of the list gone: the box names the finding.
    fs::remove(fs::path(root_) / "data" / "a.bin");
    // The menu's keys pass over Save, greyed since the save.
    menuKeys(window, "alt+f", {"Down", "Down", "Down", "Return"});
    const std::string verify = waitForWindow("^Verify$");
    ASSERT_FALSE(verify.empty());
    screenshot("e2e_verify");
    keys(verify, {"Return"});
    // The keys go to the main window once the box has gone (a window manager unmaps it a moment
    // after the key: keys sent before then land in the box).
    ASSERT_TRUE(waitGone("^Verify$"));
    menuKeys(window, "alt+f", {"x"});  // saved: nothing to ask
    const platform::ExitStatus status = finish(*editor_);
    EXPECT_TRUE(status.success()) << status.code;
}

namespace {

// The entries of the rows of a layout of "." and files f0.bin, f1.bin, ... in that order (row r
// is f<r - 1>.bin).
std::vector<std::string> entryNames(const std::vector<int>& rows) {
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (int row : rows) names.push_back(row == 0 ? "." : "f" + std::to_string(row - 1) + ".bin");
    return names;
}

}  // namespace

class X11RowsTest : public X11ListTest {
protected:
    // A layout of "." and `files` files in a DVD root of their own, the editor started on it and
    // the list's rows found; the layout saved once, so that the title's mark shows each change.
    void startOnRows(int files) {
        const std::string rootDir = work_.makeDir("rows");
        for (int i = 0; i < files; ++i) work_.makeFile("rows/f" + std::to_string(i) + ".bin", 100 + i);
        layout_ = work_.file("rows.vxq");
        ASSERT_TRUE(console({"-new", layout_, "-dr=" + rootDir}).status.success());
        std::vector<int> all;
        for (int row = 0; row <= files; ++row) all.push_back(row);
        ASSERT_EQ(userFileLines(kit_test::readFile(layout_)), entryNames(all));
        window_ = startOn(layout_, "rows\\.vxq");
        ASSERT_FALSE(window_.empty());
        geometry_ = geometry(window_);
        rows_ = findRows(window_, geometry_);
        ASSERT_GE(rows_.top, 0) << "the selected row was not seen";
        ASSERT_GT(rows_.height, 4);
        ASSERT_LT(rows_.y(files), blankY(geometry_)) << "the rows reach the blank area";
        menuKeys(window_, "alt+f", {"Down", "Down", "Return"});
        ASSERT_FALSE(waitForTitle("rows\\.vxq", false).empty());
    }
    // Whether the title has taken the modified mark (a change came), waiting a while for it. A hand
    // goes on once the command's progress dialog, where it showed one, is gone as well: until then
    // the window is disabled and a key typed into it is lost.
    static bool changed(const std::string& name) {
        return !waitForTitle(name, true, 15000).empty() && waitGone("^Processing Progress$");
    }
    // Saves and gives the entries in their order in the file.
    std::vector<std::string> saved() { return save(window_, layout_, "rows\\.vxq"); }
    void exitEditor() {
        menuKeys(window_, "alt+f", {"x"});
        const platform::ExitStatus status = finish(*editor_);
        EXPECT_TRUE(status.success()) << status.code;
    }

    std::string layout_;
    std::string window_;
    Geometry geometry_;
    Rows rows_;
};

TEST_F(X11RowsTest, SlowDragsUpAndDownLandOnTheRowUnderThePointer) {
    const struct {
        const char* name;
        std::vector<int> selected;
        int from;
        std::vector<int> via;  // the last is where the drop goes
        std::vector<int> order;
    } cases[] = {
        // Rows 1 and 3 dropped on row 4: 0, 2, 1, 3, 4.
        {"down onto a near row", {1, 3}, 3, {4}, {0, 2, 1, 3, 4}},
        {"down from the first selected row", {1, 3}, 1, {4}, {0, 2, 1, 3, 4}},
        {"up", {3, 4}, 4, {1}, {0, 3, 4, 1, 2}},
        // Onto one of its own rows: the selection stays together where the rows before it end.
        {"onto its own row", {1, 3}, 1, {2, 1}, {0, 1, 3, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOnRows(4);
        if (HasFatalFailure()) return;
        selectRows(rows_, c.selected);
        ASSERT_TRUE(dragRows(rows_, c.from, c.via, std::string("e2e_drag_") + (c.via.back() < c.from ? "up" : "down")))
            << "the drag did not start";
        ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
        EXPECT_EQ(saved(), entryNames(c.order));
        exitEditor();
        fs::remove_all(work_.file("rows"));
    }
}

TEST_F(X11RowsTest, CutAndPasteThroughTheMenuAndTheKeysWithTheInsertPositionDialog) {
    startOnRows(8);
    if (HasFatalFailure()) return;
    // Rows 2, 5 and 7 cut through the menu, then pasted before row 1 (f0.bin).
    selectRows(rows_, {2, 5, 7});
    menuCommand(rows_, 7, kMenuCut);
    if (HasFatalFailure()) return;
    screenshot("e2e_list_cut");
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 1, 3, 4, 6, 8}));
    selectRows(rows_, {1});
    menuCommand(rows_, 1, kMenuPasteBefore);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 2, 5, 7, 1, 3, 4, 6, 8}));

    // Rows 1 and 2 (f1, f4) cut and pasted after row 5 (f2).
    selectRows(rows_, {1, 2});
    menuCommand(rows_, 2, kMenuCut);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 7, 1, 3, 4, 6, 8}));
    selectRows(rows_, {3});
    menuCommand(rows_, 3, kMenuPasteAfter);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 7, 1, 3, 2, 5, 4, 6, 8}));

    // Ctrl+X on row 1 (f6) cuts at once; on row 2 (f0) with the buffer full it asks first: N keeps
    // everything, Y cuts that row in place of the one before.
    selectRows(rows_, {1});
    keys(window_, {"ctrl+x"});
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 1, 3, 2, 5, 4, 6, 8}));
    for (const char* answer : {"n", "y"}) {
        selectRows(rows_, {1});
        keys(window_, {"ctrl+x"});
        const std::string question = waitForWindow("^Cut User File Entries$");
        ASSERT_FALSE(question.empty());
        screenshot(std::string("e2e_cut_question_") + answer);
        keys(question, {answer});
        ASSERT_TRUE(waitGone("^Cut User File Entries$")) << "the box did not answer " << answer;
    }
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 3, 2, 5, 4, 6, 8}));
    // Ctrl+V on row 2 (f1) asks where: "After".
    selectRows(rows_, {2});
    keys(window_, {"ctrl+v"});
    const std::string where = waitForWindow("^Insert Entries from buffer$");
    ASSERT_FALSE(where.empty());
    screenshot("e2e_insert_position");
    const Geometry d = geometry(where);
    // The "After" button's middle, in the dialog's units of 200 by 58.
    glide({{rows_.x, rows_.y(2)}, {d.x + d.width * 100 / 200, d.y + d.height * 43 / 58}}, 10);
    clickThenPause("1");
    ASSERT_TRUE(waitGone("^Insert Entries from buffer$"));
    ASSERT_TRUE(changed("rows\\.vxq")) << "nothing changed";
    EXPECT_EQ(saved(), entryNames({0, 3, 2, 1, 5, 4, 6, 8}));
    exitEditor();
}

TEST_F(X11RowsTest, TheListFollowsOpenAndNew) {
    startOnRows(6);
    if (HasFatalFailure()) return;
    // A layout of three entries opened over the seven.
    const std::string smallRoot = work_.makeDir("small");
    work_.makeFile("small/a.bin", 10);
    work_.makeFile("small/b.bin", 20);
    const std::string small = work_.file("small.vxq");
    ASSERT_TRUE(console({"-new", small, "-dr=" + smallRoot}).status.success());
    ASSERT_EQ(userFileLines(kit_test::readFile(small)), (std::vector<std::string>{".", "a.bin", "b.bin"}));
    menuKeys(window_, "alt+f", {"Down", "Return"});
    const std::string open = waitForWindow("^Open$");
    ASSERT_FALSE(open.empty());
    keys(open, {"ctrl+a"});
    type(open, small);
    keys(open, {"Return"});
    ASSERT_FALSE(waitForTitle("small\\.vxq", false).empty());
    screenshot("e2e_list_opened");
    // End selects the last row, Delete removes it: b.bin, the last of three.
    pointerTo(blankX(geometry_), blankY(geometry_));
    clickThenPause("1");
    keys(window_, {"End", "Delete"});
    ASSERT_TRUE(changed("small\\.vxq")) << "the last row was no entry";
    EXPECT_EQ(save(window_, small, "small\\.vxq"), (std::vector<std::string>{".", "a.bin"}));

    // New: no rows. Edit on the first row's place then opens the dialog in its add form.
    menuKeys(window_, "alt+f", {"Return"});
    ASSERT_FALSE(waitForWindow(std::string(kTitle) + " - \\[Untitle\\.vxq\\]$").empty());
    screenshot("e2e_list_new");
    menuCommand(rows_, 0, kMenuEditEntry);
    if (HasFatalFailure()) return;
    const std::string entry = waitForWindow(" User File Entry$");
    ASSERT_FALSE(entry.empty());
    std::string title;
    server_->xdotool({"getwindowname", entry}, &title);
    EXPECT_EQ(title, "Add User File Entry");
    keys(entry, {"Escape"});
    ASSERT_TRUE(waitGone(" User File Entry$"));
    exitEditor();
}

// Ended by SIGTERM or SIGHUP while its start-up command reads a layout of a large DVD root, the
// editor ends by that signal and leaves no command file behind; the layout is as it was.
TEST_F(X11Test, ASignalDuringStartUpLeavesNoCommandFileBehind) {
    const std::string rootDir = work_.makeDir("many");
    for (int d = 0; d < 100; ++d) {
        work_.makeDir("many/d" + std::to_string(d));
        for (int f = 0; f < 300; ++f) work_.write("many/d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin", "");
    }
    const std::string layout = work_.file("many.vxq");
    ASSERT_TRUE(console({"-new", layout, "-dr=" + rootDir}).status.success());
    const std::string before = kit_test::readFile(layout);
    const auto commandFiles = [&] {
        int found = 0;
        for (const std::string& place : {work_.file("tmp"), work_.path()}) {
            for (const auto& entry : fs::directory_iterator(place))
                if (entry.path().filename().string().rfind("__KVX_cmd_", 0) == 0) ++found;
        }
        return found;
    };
    for (const int signal : {SIGTERM, SIGHUP}) {
        auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", layout});
        ASSERT_TRUE(editor.has_value());
        // The signal goes as soon as the command file is there: the start-up command has begun.
        ASSERT_TRUE(kit_test::waitUntil([&] { return commandFiles() > 0; }, 60000));
        const platform::ExitStatus status = kit_test::signalUntilEnded(*editor, signal);
        EXPECT_TRUE(status.signalled) << signal;
        EXPECT_EQ(status.signal, signal);
        EXPECT_EQ(commandFiles(), 0) << signal;
        EXPECT_EQ(kit_test::readFile(layout), before) << signal;
    }
}

// The numbers of the list's menu items used below, counted among the items not greyed.
constexpr int kMenuAddFile = 3;
constexpr int kMenuUseActualSize = 6;

// A file of more than 0xFFFFFFFF bytes (made sparse): neither the add dialog nor "Use Actual File
// Size" enters it with its length cut to the low bits. Each names it in an error box, and the list,
// the entry and the modified mark stay as they were.
TEST_F(X11ListTest, AFileTooLargeForALayoutFileIsNamedInAnErrorBoxAndNotEntered) {
    constexpr std::uintmax_t kFiveGiB = 5ull << 30;
    const std::string rootDir = work_.makeDir("large");
    work_.makeFile("large/a_small.bin", 3);
    work_.makeFile("large/grows.bin", 10);
    // Last in the chooser's listing.
    work_.makeFile("large/zz_big.bin", 0);
    fs::resize_file(fs::path(rootDir) / "zz_big.bin", kFiveGiB);
    const std::string layout = work_.file("large.vxq");
    ASSERT_TRUE(console({"-new", layout, "-dr=" + rootDir}).status.success());
    ASSERT_EQ(userFileLines(kit_test::readFile(layout)), (std::vector<std::string>{".", "a_small.bin", "grows.bin"}));

    const std::string window = startOn(layout, "large\\.vxq");
    ASSERT_FALSE(window.empty());
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForTitle("large\\.vxq", false).empty());
    const std::string saved = kit_test::readFile(layout);
    const Geometry g = geometry(window);
    const Rows rows = findRows(window, g);
    ASSERT_GE(rows.top, 0) << "the selected row was not seen";
    const auto unmarked = [&] { return server_->waitForWindowMatching(std::string(kTitle) + ".* \\*\\]$", 0).empty(); };

    // grows.bin grows past the bound while the editor shows it; "Use Actual File Size" on its row.
    fs::resize_file(fs::path(rootDir) / "grows.bin", kFiveGiB);
    selectRows(rows, {2});
    menuCommand(rows, 2, kMenuUseActualSize);
    if (HasFatalFailure()) return;
    std::string error = waitForWindow("^Error$");
    ASSERT_FALSE(error.empty()) << "no error box";
    screenshot("e2e_use_actual_size_too_large");
    keys(error, {"Return"});
    ASSERT_TRUE(waitGone("^Error$"));
    EXPECT_TRUE(unmarked()) << "the title took the modified mark";

    // "Add User File": "..." clicked, the last file of the chooser chosen.
    menuCommand(rows, 0, kMenuAddFile);
    if (HasFatalFailure()) return;
    const std::string entry = waitForWindow("^Add User File Entry$");
    ASSERT_FALSE(entry.empty());
    const Geometry e = geometry(entry);
    // The "..." button's middle, in the dialog's units of 252 by 94.
    glide({{rows.x, rows.y(0)}, {e.x + e.width * 230 / 252, e.y + e.height * 20 / 94}}, 10);
    clickThenPause("1");
    const std::string chooser = waitForWindow("^Open$");
    ASSERT_FALSE(chooser.empty());
    keys(chooser, {"End"});
    screenshot("e2e_add_chooser_large");
    keys(chooser, {"Return"});
    error = waitForWindow("^Error$");
    ASSERT_FALSE(error.empty()) << "no error box";
    screenshot("e2e_add_too_large");
    keys(error, {"Return"});
    ASSERT_TRUE(waitGone("^Error$"));
    screenshot("e2e_add_after_refusal");
    keys(entry, {"Escape"});
    ASSERT_TRUE(waitGone("^Add User File Entry$"));
    EXPECT_TRUE(unmarked()) << "the title took the modified mark";

    // Nothing to save: the editor ends without asking, and the file is as it was.
    menuKeys(window, "alt+f", {"x"});
    const platform::ExitStatus status = finish(*editor_);
    EXPECT_TRUE(status.success()) << status.code;
    EXPECT_EQ(kit_test::readFile(layout), saved);
}

TEST_F(X11Test, TheWindowIsMappedOnEveryStartAndTakenOnByTheWindowManager) {
    ASSERT_TRUE(console({"-new", work_.file("a.vxq"), "-dr=" + root_}).status.success());
    // Under a window manager a lost window showed in about half the starts; without one, seldom.
    const bool managed = !server_->windowManager().empty();
    const int starts = managed ? 50 : 12;
    for (int start = 1; start <= starts; ++start) {
        auto editor = startEditor(kit_test::besideSelf("FlaydGUI"), {"-change", "a.vxq"});
        ASSERT_TRUE(editor.has_value());
        // The main window of this start, mapped or not, then seen mapped (and managed).
        std::string window;
        const bool shown = kit_test::waitUntil(
            [&] {
                if (window.empty()) {
                    std::string found;
                    server_->xdotool({"search", "--all", "--pid", std::to_string(editor->pid()), "--name",
                                      std::string("^") + kTitle + " - \\["},
                                     &found);
                    window = found.substr(0, found.find('\n'));
                }
                return !window.empty() && server_->isViewable(window) && (!managed || server_->hasWmState(window));
            },
            60000);
        if (start == 1) screenshot(managed ? "e2e_started_managed" : "e2e_started_unmanaged");
        const platform::ExitStatus status = kit_test::signalUntilEnded(*editor, SIGTERM);
        ASSERT_TRUE(shown) << "start " << start << " of " << starts << ": window '" << window << "' "
                           << (window.empty()                ? "never made"
                               : server_->isViewable(window) ? "mapped without WM_STATE"
                                                             : "not mapped");
        EXPECT_TRUE(status.signalled || status.exited) << start;
    }
}

TEST_F(X11ListTest, HelpOpensBesideTheEditorWhichTakesTheNextKeyAtOnce) {
    const std::string layout = work_.file("help.vxq");
    ASSERT_TRUE(console({"-new", layout, "-dr=" + root_, "-gs=HELP"}).status.success());
    const std::string expected = work_.write("expected.vxq", kit_test::readFile(layout));
    ASSERT_TRUE(console({"-change", expected, "-gn=x"}).status.success());
    // The viewer stays 8 s, then leaves its mark; it is found first on PATH.
    const std::string viewer = work_.file("viewer-done");
    const std::string bin = work_.makeDir("viewer-bin");
    work_.write("viewer-bin/xdg-open", "#!/bin/sh\nsleep 8\n: > '" + viewer + "'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::vector<std::pair<std::string, std::string>> env = environment();
    env.emplace_back("PATH", bin + ":" + (path ? path : ""));
    platform::ProcessOptions options;
    options.workingDirectory = work_.path();
    options.environment = env;
    auto started = platform::Process::start({kit_test::besideSelf("FlaydGUI"), "-change", layout}, options);
    ASSERT_TRUE(started.ok());
    editor_ = std::move(*started);
    const std::string window = waitForTitle("help\\.vxq", true);
    ASSERT_FALSE(window.empty());
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForTitle("help\\.vxq", false).empty());

    // A click on the Disk ID tab; the focus goes from its Game ID on to the Game Name, the fifth
    // field.
    const Geometry g = geometry(window);
    glide({{g.x + 20, g.y + 20}, {g.x + 102, g.y + 38}}, 8);
    clickThenPause("1");
    screenshot("e2e_help_tab");
    keys(window, {"Tab", "Tab", "Tab", "Tab"});
    screenshot("e2e_help_before");
    keys(window, {"F1"});
    type(window, "x");
    std::string modified;
    kit_test::waitUntil([&] {
        modified = waitForTitle("help\\.vxq", true, 0);
        return !modified.empty() || fs::exists(viewer);
    });
    screenshot("e2e_help_typed");
    EXPECT_FALSE(modified.empty()) << "the typed key did not arrive";
    EXPECT_FALSE(fs::exists(viewer)) << "the key arrived only after the help viewer had ended";
    menuKeys(window, "alt+f", {"Down", "Down", "Return"});
    ASSERT_FALSE(waitForTitle("help\\.vxq", false).empty());
    EXPECT_EQ(kit_test::readFile(layout), kit_test::readFile(expected));

    ASSERT_TRUE(kit_test::waitUntil([&] { return fs::exists(viewer); })) << "the help viewer did not run";
    EXPECT_TRUE(kit_test::zombieChildrenOf(editor_->pid()).empty());
    menuKeys(window, "alt+f", {"x"});
    const platform::ExitStatus status = finish(*editor_);
    EXPECT_TRUE(status.success()) << status.code;
}

namespace {

// How a hand puts the caret into a masked field before typing.
enum class Reach {
    ClickEmpty,     // a click into the middle of an empty field
    ClickRightEnd,  // a click near the right end of the field's text area
    ClickLeftEnd,   // a click at its left edge (on the "0x" of a hexadecimal number)
    End,            // a click at its left edge, then End
};

// One masked field of a page or dialog: its place among the white field boxes there (top to
// bottom), how the caret is put into it, what is typed, and the value it then holds as the console
// editor is given it.
struct FieldRow {
    const char* field;
    int box;
    bool number;  // a number field, whose arrows cover the right end of its box
    Reach reach;
    const char* typed;
    const char* expected;
};

enum class Surface { General, DiskId, Bb2, AlignmentDialog, AddUserFileDialog, EditUserFileDialog };

// A page or dialog with all its masked fields. `parameters` is the console editor's parameters
// with a "{}" for each row's value in turn; empty, each row's value is a parameter of its own.
struct SurfaceCase {
    const char* name;
    Surface surface;
    int boxes;  // the white boxes it shows, its read-only fields among them
    const char* parameters;
    std::vector<FieldRow> rows;
};

// The arrows of a number field take the right 30 pixels of its box.
constexpr int kArrowsWidth = 30;

// The title of a dialog's window; none for a page.
const char* dialogTitle(Surface surface) {
    switch (surface) {
        case Surface::AlignmentDialog: return "^Add File Alignment Entry$";
        case Surface::AddUserFileDialog: return "^Add User File Entry$";
        case Surface::EditUserFileDialog: return "^Edit User File Entry$";
        default: return "";
    }
}

std::vector<std::string> consoleParameters(const SurfaceCase& c) {
    std::vector<std::string> out;
    if (!*c.parameters) {
        for (const FieldRow& row : c.rows) out.emplace_back(row.expected);
        return out;
    }
    std::string text = c.parameters;
    for (const FieldRow& row : c.rows) {
        const std::size_t at = text.find("{}");
        if (at != std::string::npos) text.replace(at, 2, row.expected);
    }
    out.push_back(text);
    return out;
}

}  // namespace

class X11FieldsTest : public X11ListTest {
protected:
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        int height() const { return bottom - top + 1; }
    };

    // The white areas of `area` on the screen whose height is within the bounds, top to bottom
    // and left to right: the insides of the fields (and of lists) as the screen shows them.
    static std::vector<Box> whiteBoxes(const QImage& screen, const Geometry& area, int minHeight, int maxHeight) {
        const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
        const int x1 = std::min(screen.width(), area.x + area.width);
        const int y1 = std::min(screen.height(), area.y + area.height);
        if (x1 <= x0 || y1 <= y0) return {};
        const int w = x1 - x0;
        std::vector<char> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(y1 - y0), 0);
        const auto index = [&](int x, int y) { return static_cast<std::size_t>(y - y0) * w + (x - x0); };
        // White, or as good as white: a group box laid over fields tints them a little (the pages'
        // own background, 0xFBFBFB, is not counted).
        const auto white = [&](int x, int y) {
            const QRgb p = screen.pixel(x, y);
            return std::min({qRed(p), qGreen(p), qBlue(p)}) >= 0xFC;
        };
        std::vector<Box> boxes;
        std::vector<std::pair<int, int>> stack;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (seen[index(x, y)] || !white(x, y)) continue;
                Box box{x, y, x, y};
                seen[index(x, y)] = 1;
                stack.assign(1, {x, y});
                while (!stack.empty()) {
                    const auto [cx, cy] = stack.back();
                    stack.pop_back();
                    box = {std::min(box.left, cx), std::min(box.top, cy), std::max(box.right, cx),
                           std::max(box.bottom, cy)};
                    const std::pair<int, int> next[] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                    for (const auto& [nx, ny] : next) {
                        if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1 || seen[index(nx, ny)] || !white(nx, ny))
                            continue;
                        seen[index(nx, ny)] = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
                if (box.right - box.left >= 20 && box.height() >= minHeight && box.height() <= maxHeight)
                    boxes.push_back(box);
            }
        }
        std::sort(boxes.begin(), boxes.end(),
                  [](const Box& a, const Box& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
        return boxes;
    }
    // The pointer moves from where it is to the point in small steps, as a hand moves it.
    static void moveTo(int x, int y) {
        std::string out;
        int atX = 0, atY = 0;
        if (server_->xdotool({"getmouselocation"}, &out) && std::sscanf(out.c_str(), "x:%d y:%d", &atX, &atY) == 2)
            glide({{atX, atY}, {x, y}}, 8);
        pointerTo(x, y);
    }
    // Puts the caret into the field as the row says, then types the row's text.
    static void enter(const std::string& window, const Box& box, const FieldRow& row) {
        const int y = (box.top + box.bottom) / 2;
        const int textRight = box.right - (row.number ? kArrowsWidth : 0);
        int x = box.left + 2;
        if (row.reach == Reach::ClickEmpty) x = (box.left + textRight) / 2;
        if (row.reach == Reach::ClickRightEnd) x = textRight - 4;
        moveTo(x, y);
        // Each field is clicked once: no pause is needed to keep two clicks apart.
        mouse({"click", "1"});
        if (row.reach == Reach::End) keys(window, {"End"});
        type(window, row.typed);
    }
    // Opens the page or dialog in the editor's window; the window it is in, and the part of the
    // screen where its fields are.
    std::pair<std::string, Geometry> open(const std::string& window, Surface surface) {
        const Geometry g = geometry(window);
        // The header pages fill the upper part of the window, above the user files.
        const Geometry pages{g.x, g.y, g.width, g.height * 2 / 5};
        switch (surface) {
            case Surface::General: return {window, pages};
            // The tab control has the focus: a step right opens the next page and gives its first
            // field the focus, Shift+Tab gives it back.
            // Each step is waited for on the screen: the fields are looked for in the page shown.
            case Surface::DiskId: {
                const QImage general = grab("general_page");
                keys(window, {"Right"});
                settled("disk_id_page", &general);
                return {window, pages};
            }
            case Surface::Bb2: {
                const QImage general = grab("general_page");
                keys(window, {"Right"});
                const QImage diskId = settled("disk_id_page", &general);
                keys(window, {"shift+Tab", "Right"});
                settled("bb2_page", &diskId);
                return {window, pages};
            }
            case Surface::AlignmentDialog: {
                keys(window, {"Right", "shift+Tab", "Right", "shift+Tab", "Right"});
                // The page's list is the one white box taller than a field; its menu's first item
                // is "Add Alignment Entry".
                const std::vector<Box> lists = whiteBoxes(settled("alignment_page"), pages, 41, g.height);
                if (lists.size() != 1) {
                    ADD_FAILURE() << "the alignment list was not seen (" << lists.size() << " boxes)";
                    return {};
                }
                menuCommandAt((lists[0].left + lists[0].right) / 2, (lists[0].top + lists[0].bottom) / 2, 0);
                const std::string dialog = waitForWindow(dialogTitle(surface));
                return {dialog, geometry(dialog)};
            }
            case Surface::AddUserFileDialog: {
                // A file that comes into the DVD root while the editor runs, so that its list does not
                // hold it; the last one the chooser lists.
                work_.makeFile("dvdroot/zz_new.bin", 5000);
                const Rows rows = findRows(window, g);
                menuCommand(rows, 0, kMenuAddFile);
                const std::string dialog = waitForWindow(dialogTitle(surface));
                if (dialog.empty()) return {};
                // The "..." button's middle, in the dialog's units of 252 by 94; the chooser's last
                // file is the new one.
                const Geometry e = geometry(dialog);
                moveTo(e.x + e.width * 230 / 252, e.y + e.height * 20 / 94);
                clickThenPause("1");
                const std::string chooser = waitForWindow("^Open$");
                if (chooser.empty()) return {};
                keys(chooser, {"End", "Return"});
                if (!waitGone("^Open$")) return {};
                return {dialog, e};
            }
            case Surface::EditUserFileDialog: {
                const Rows rows = findRows(window, g);
                selectRows(rows, {3});
                menuCommand(rows, 3, kMenuEditEntry);
                const std::string dialog = waitForWindow(dialogTitle(surface));
                return {dialog, geometry(dialog)};
            }
        }
        return {};
    }
};

// Each masked field of the editor reached as a hand reaches it, typed into and saved: the file is
// the one the console editor writes for the values each row expects. Typed characters go where the
// caret shows: into an empty field from its start, right of a text behind it, at the left end in
// front of it (pushing out what no longer fits).
TEST_F(X11FieldsTest, EveryMaskedFieldTakesWhatIsTypedWhereTheClickOrEndPutTheCaret) {
    const std::string made = work_.file("made.vxq");
    ASSERT_TRUE(console({"-new", made, "-dr=" + root_, "-gs=GAME", "-co=B", "-dn=100", "-gv=7", "-gn=End to end",
                         "-us=0x12", "-df=0x5"})
                    .status.success());
    const SurfaceCase cases[] = {
        {"general",
         Surface::General,
         4,
         "",
         {{"User Start", 1, true, Reach::ClickRightEnd, "34", "-us=0x1234"},
          {"User Align", 2, true, Reach::ClickLeftEnd, "4", "-ua=0x420"},
          {"DVD Fill Byte", 3, true, Reach::End, "c", "-df=0x5C"}}},
        {"disk_id",
         Surface::DiskId,
         5,
         "",
         {{"Game ID", 0, false, Reach::ClickLeftEnd, "zz", "-gs=ZZGA"},
          {"Company ID", 1, false, Reach::ClickRightEnd, "7", "-co=B7"},
          {"Disk Number", 2, true, Reach::ClickLeftEnd, "2", "-dn=210"},
          {"Game Version", 3, true, Reach::End, "5", "-gv=75"},
          {"Game Name", 4, false, Reach::ClickRightEnd, "!", "-gn=End to end!"}}},
        {"bb2",
         Surface::Bb2,
         4,
         "",
         {{"FST Start", 1, true, Reach::ClickRightEnd, "1", "-fs=0x204401"},
          {"FST Max Length", 2, true, Reach::End, "8", "-fm=0x400008"},
          {"FST End Address", 3, true, Reach::ClickLeftEnd, "9", "-fe=0x98040000"}}},
        {"alignment_dialog",
         Surface::AlignmentDialog,
         2,
         "-fa={},{}",
         {{"File Extension", 0, false, Reach::ClickEmpty, "dat", "dat"},
          {"Alignment", 1, true, Reach::ClickRightEnd, "0", "0x200"}}},
        {"add_user_file_dialog",
         Surface::AddUserFileDialog,
         3,
         "-uf=zz_new.bin,{},1,{}",
         {{"Size", 1, true, Reach::ClickRightEnd, "7", "50007"}, {"Alignment", 2, true, Reach::End, "8", "0x208"}}},
        {"edit_user_file_dialog",
         Surface::EditUserFileDialog,
         3,
         "-uf=data\\a.bin,{},1,{}",
         {{"Size", 1, true, Reach::ClickLeftEnd, "1", "13000"},
          {"Alignment", 2, true, Reach::ClickRightEnd, "0", "0x200"}}},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("fields_") + c.name;
        const std::string gui = work_.write(name + ".vxq", kit_test::readFile(made));
        const std::string window = startOn(gui, name + "\\.vxq");
        ASSERT_FALSE(window.empty());
        const std::pair<std::string, Geometry> opened = open(window, c.surface);
        const std::string& surface = opened.first;
        const Geometry& area = opened.second;
        ASSERT_FALSE(surface.empty()) << "the page or dialog did not open";
        // The window it is in has the focus, so that its fields show the active window's colours; the
        // boxes are looked for until they have all shown.
        xdotool({"windowfocus", "--sync", surface});
        std::vector<Box> boxes;
        kit_test::waitUntil(
            [&] {
                boxes = whiteBoxes(grab(name), area, 10, 40);
                return boxes.size() == static_cast<std::size_t>(c.boxes);
            },
            10000);
        if (boxes.size() != static_cast<std::size_t>(c.boxes)) screenshot("e2e_" + name + "_unseen");
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.boxes))
            << "the fields were not seen in " << area.x << "," << area.y << " " << area.width << "x" << area.height;
        for (const FieldRow& row : c.rows) {
            SCOPED_TRACE(row.field);
            enter(surface, boxes[static_cast<std::size_t>(row.box)], row);
        }
        screenshot("e2e_" + name + "_typed");
        if (*dialogTitle(c.surface)) {
            keys(surface, {"Return"});  // the dialog's default button: Add, or Save in the edit form
            ASSERT_TRUE(waitGone(dialogTitle(c.surface))) << "the dialog stayed open";
        }
        menuKeys(window, "alt+f", {"Down", "Down", "Return"});
        ASSERT_FALSE(waitForTitle(name + "\\.vxq", false).empty()) << "the save did not end";
        const std::string expected = work_.write(name + "_expected.vxq", kit_test::readFile(made));
        std::vector<std::string> change = {"-change", expected};
        for (const std::string& parameter : consoleParameters(c)) change.push_back(parameter);
        ASSERT_TRUE(console(change).status.success());
        EXPECT_EQ(kit_test::readFile(gui), kit_test::readFile(expected));
        fs::remove(fs::path(root_) / "zz_new.bin");

        menuKeys(window, "alt+f", {"x"});
        const platform::ExitStatus status = finish(*editor_);
        EXPECT_TRUE(status.success()) << status.code;
    }
}
