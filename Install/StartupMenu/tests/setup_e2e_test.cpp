// The launcher end to end on a real X server, driven with xdotool as a user would: a first start
// shows the dialog, a window of this test covers it, a second start ends with 0 and brings the
// first to the top of the stack, and keys press the read-me button and then end the dialog.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/fake_tool.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/x_display.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Quorvane Discwright Installation";

// Ends a process that is still running when the test gives up on it.
struct Reaper {
    std::optional<platform::Process>& process;
    ~Reaper() {
        if (process && process->running() && !process->tryWait()) {
            EXPECT_TRUE(process->sendSignal(SIGKILL));
            process->wait();
        }
    }
};

TEST(SetupEndToEnd, SecondStartBringsTheFirstToTheFrontAndAButtonStartsItsProgram) {
    kit_test::ScratchDir scratch("setup-e2e");
    const fs::path tools = scratch.makeDir("tools");
    const fs::path runtime = scratch.makeDir("runtime");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path log = fs::path(scratch.path()) / "started.log";
    kit_test::writeFakeTool((tools / "xdg-open").string(), {log.string(), "", ""});

    kit_test::XDisplay display;
    platform::ProcessOptions options;
    options.environment = display.environment();
    options.environment.push_back({"XDG_RUNTIME_DIR", runtime.string()});
    options.environment.push_back({"PATH", tools.string()});
    const std::string setup = kit_test::besideSelf("Setup");

    auto startedFirst = platform::Process::start({setup}, options);
    std::optional<platform::Process> first;
    if (startedFirst) first = std::move(*startedFirst);
    Reaper reapFirst{first};
    ASSERT_TRUE(first.has_value());
    const std::string launcher = display.waitForWindow(kTitle);
    ASSERT_FALSE(launcher.empty()) << "the launcher's dialog did not show";

    // A window of this test takes the focus from the launcher.
    qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "setup_e2e";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("Cover"));
    cover.resize(600, 500);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    const std::string coverId = display.waitForWindow("Cover");
    ASSERT_FALSE(coverId.empty());
    ASSERT_TRUE(display.xdotool({"windowraise", coverId}));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", coverId}));
    ASSERT_EQ(display.focusedWindow(), coverId);

    // The second start asks the first to come to the front and ends with 0.
    auto startedSecond = platform::Process::start({setup}, options);
    std::optional<platform::Process> second;
    if (startedSecond) second = std::move(*startedSecond);
    Reaper reapSecond{second};
    ASSERT_TRUE(second.has_value());
    std::optional<platform::ExitStatus> secondStatus;
    kit_test::waitUntil([&] {
        QCoreApplication::processEvents();
        return (secondStatus = second->tryWait()).has_value();
    });
    ASSERT_TRUE(secondStatus.has_value()) << "the second start did not end";
    EXPECT_TRUE(secondStatus->success()) << secondStatus->code;
    std::string stack;
    EXPECT_TRUE(kit_test::waitUntil([&] {
        QCoreApplication::processEvents();
        stack = display.stackingOrder();
        return stack.size() >= launcher.size() && stack.substr(stack.size() - launcher.size()) == launcher;
    })) << "the launcher did not come to the front: "
        << stack << " launcher " << launcher << " cover " << coverId << " focus " << display.focusedWindow();

    // Without a window manager the server keeps the focus where it was: the user clicks into the
    // launcher. Tab goes to the first button, the read-me one; space presses it.
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", launcher}));
    ASSERT_TRUE(display.xdotool({"key", "Tab", "space"}));
    EXPECT_TRUE(kit_test::waitUntil([&] { return fs::exists(log); }));
    EXPECT_THAT(kit_test::lines(kit_test::readFile(log)),
                ::testing::Contains("xdg-open " + fs::path(setup).parent_path().string() + "/zvt/Readme.txt | "));

    // Esc ends the dialog and the program with 0.
    ASSERT_TRUE(display.xdotool({"key", "Escape"}));
    std::optional<platform::ExitStatus> firstStatus;
    kit_test::waitUntil([&] { return (firstStatus = first->tryWait()).has_value(); });
    ASSERT_TRUE(firstStatus.has_value()) << "the launcher did not end on Esc";
    EXPECT_TRUE(firstStatus->success()) << firstStatus->code;
}

}  // namespace
