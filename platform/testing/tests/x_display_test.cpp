// The test display under a window manager that is still starting when it names its check window:
// a program's first window, mapped as soon as the display is made, is taken on.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/x_display.h"

// Last: Xlib's macros (Status, None) would rename the kit's own.
#include <X11/Xlib.h>

namespace {

TEST(XDisplay, AWindowMappedAsSoonAsTheDisplayIsMadeIsTakenOnByAManagerThatStartsLate) {
    kit_test::ScopedEnv manager("KIT_TEST_WINDOW_MANAGER", kit_test::besideSelf("late_window_manager"));
    const std::string missing = kit_test::XDisplay::missingProgram();
    if (!missing.empty()) GTEST_SKIP() << "no " << missing << " here";
    kit_test::XDisplay display;
    Display* x = XOpenDisplay(display.display().c_str());
    ASSERT_NE(x, nullptr);
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(x, window);
    XFlush(x);
    const std::string id = std::to_string(window);
    EXPECT_TRUE(kit_test::waitUntil([&] { return display.hasWmState(id) && display.isViewable(id); }, 30000));
    XCloseDisplay(x);
}

}  // namespace
