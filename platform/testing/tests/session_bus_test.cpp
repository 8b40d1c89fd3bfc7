// The test's session bus answers a client that finds it through the environment it gives, and is
// gone once the object is; a server's report line counts only once it is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/base/unique_fd.h"
#include "platform/process/process.h"
#include "platform/testing/session_bus.h"
#include "platform/testing/wait_until.h"

namespace {

// Asks the bus daemon for its id through dbus-send, which finds the bus by
// DBUS_SESSION_BUS_ADDRESS in the given environment. True only when dbus-send ran and exited
// successfully.
bool BusAnswers(const std::pair<std::string, std::string>& environment, std::string* reply) {
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {environment};
    platform::CapturedRun run;
    // When dbus-send cannot be run at all, false comes back with `reply` left as it was.
    if (!platform::runAndCapture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                                 run, options))
        return false;
    *reply = run.out + run.err;
    // reply holds standard output followed by standard error, so a failure's message shows in the
    // assertion.
    return run.status.success();
}

TEST(SessionBus, AClientGivenItsEnvironmentReachesTheBusUntilTheBusEnds) {
    const std::string missing = kit_test::SessionBus::missingProgram();
    if (!missing.empty()) GTEST_SKIP() << "no " << missing << " here";
    std::pair<std::string, std::string> environment;
    std::string reply;
    {
        const kit_test::SessionBus bus;
        environment = bus.environment();
        EXPECT_EQ(environment.first, "DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(environment.second, bus.address());
        // rfind from position 0 can match only at the start, so the address must begin with
        // "unix:".
        EXPECT_EQ(bus.address().rfind("unix:", 0), 0u) << bus.address();
        ASSERT_TRUE(BusAnswers(environment, &reply)) << reply;
        // A GetId reply prints the bus id as a quoted string.
        EXPECT_NE(reply.find("string \""), std::string::npos) << reply;
    }
    // The bus object has gone out of scope and its daemon has been ended, so the same address no
    // longer answers.
    EXPECT_FALSE(BusAnswers(environment, &reply)) << reply;
}

TEST(ReadLineWithin, GivesAWholeLineWithoutItsLineFeedAndNothingForAnUnendedOne) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    platform::UniqueFd readEnd(ends[0]);
    platform::UniqueFd writeEnd(ends[1]);
    const std::string text = "unix:path=/tmp/x\nrest";
    ASSERT_EQ(::write(writeEnd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(kit_test::readLineWithin(readEnd.get(), 5000), "unix:path=/tmp/x");
    // Closing the write end lets the read reach end of file after "rest" instead of waiting out
    // the bound.
    writeEnd.reset();  // "rest" never ends with a line feed
    EXPECT_EQ(kit_test::readLineWithin(readEnd.get(), 5000), "");
}

}  // namespace
