// The Volsentry program as a process: its command-line words, registration against a recording
// stand-in for systemctl in a temporary unit directory, readiness and SIGTERM with a test
// notification socket.
#include "drive/service/drive_event_names.h"
#include "drive/service/volsentry_module.h"
#include "platform/events/named_event.h"
#include "platform/process/process.h"
#include "platform/service/service_registration.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using kit_test::lines;
using kit_test::readFile;

using kit_test::besideSelf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One row of the table below: a command line, the word looked for, and whether
// CommandLineEndsWithSwitch must report a match.
struct SwitchCase {
    const char* commandLine;
    const char* word;
    bool matches;
};

// The rows show the rule: the word must be the last thing on the line, case does not count, and it
// may follow "-", "--" or "/". "-UnregServer" does not match "RegServer" because the character
// before "RegServer" is "n". "/tmp/x/RegServer" does match, because its "/" serves as the switch
// sign.
TEST(VolsentryCommandLine, WordsMustEndTheLine) {
    const SwitchCase cases[] = {
        {"/opt/kit/bin/Volsentry -regserver", "RegServer", true},
        {"/opt/kit/bin/Volsentry /RegServer", "RegServer", true},
        {"/opt/kit/bin/Volsentry -RegServer extra", "RegServer", false},
        {"/opt/kit/bin/Volsentry -UnregServer", "RegServer", false},
        {"/opt/kit/bin/Volsentry -UnregServer", "UnregServer", true},
        {"/opt/kit/bin/Volsentry", "RegServer", false},
        {"/tmp/x/RegServer", "RegServer", true},  // the program path counts too
        {"Volsentry -Service", "Service", true},
        {"Volsentry --service", "Service", true},
    };
    for (const SwitchCase& c : cases) {
        EXPECT_EQ(drive::CommandLineEndsWithSwitch(c.commandLine, c.word), c.matches)
            << c.commandLine << " / " << c.word;
    }
}

// Stands in for the service manager's notification socket: the started service sends its state
// lines ("READY=1", "STOPPING=1") to the path in NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        // A datagram socket, because the notify protocol sends each state message as one datagram.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // A 20-second receive timeout makes a service that never reports fail the test instead of
        // hanging it.
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    const std::string& path() const { return path_; }
    // Pass MSG_DONTWAIT to check what is already queued without waiting.
    std::string receive(int flags = 0) {
        char buf[512];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, flags);
        // A timeout, an error or an empty datagram all give "<nothing>", a text no state message
        // equals.
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "<nothing>";
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

// Each test gets a scratch root holding the unit directory, the settings and the fake systemctl's
// log. The settings point the program at fake_systemctl, which records each call as one line in
// log_.
class VolsentryProcessTest : public ::testing::Test {
protected:
    // Cleared in this process so that only a socket a test sets on purpose takes part.
    void SetUp() override {
        std::filesystem::create_directories(root_ + "/units");
        log_ = root_ + "/systemctl.log";
        platform::SettingsStore store;
        ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "SystemctlPath",
                                      besideSelf("fake_systemctl")));
        ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "UnitDirectory",
                                      root_ + "/units"));
        kit_test::unsetEnv("NOTIFY_SOCKET");
        kit_test::unsetEnv("INVOCATION_ID");
    }
    // Every child gets the scratch settings, an events directory under the root, and the log path
    // for the fake systemctl. NOTIFY_SOCKET is added only when a path is given.
    platform::ProcessOptions options(const std::string& notify = "") const {
        platform::ProcessOptions o;
        o.environment = {
            settings_.environment(), {"VARNEL_EVENTS_DIR", root_ + "/events"}, {"FAKE_SYSTEMCTL_LOG", log_}};
        if (!notify.empty()) o.environment.push_back({"NOTIFY_SOCKET", notify});
        return o;
    }
    // Runs the program beside the test binary with `args` and keeps its stderr in err_. The EXPECT
    // only checks that the process could be run; its exit status is returned for the test to
    // judge.
    platform::ExitStatus run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{besideSelf("Volsentry")};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::CapturedRun r;
        EXPECT_TRUE(platform::runAndCapture(argv, r, options()));
        err_ = r.err;
        return r.status;
    }
    std::string unitFile() const { return root_ + "/units/emulation-drive.service"; }
    // One entry per recorded systemctl call, in the order made.
    std::vector<std::string> calls() const { return lines(readFile(log_)); }
    // Lets this process's NamedEvent calls reach the events the child made; the last test undoes
    // it.
    void withEvents() { kit_test::setEnv("VARNEL_EVENTS_DIR", root_ + "/events"); }

    // The order matters: members initialise in declaration order, root_ is taken from scratch_,
    // and settings_ from root_.
    kit_test::ScratchDir scratch_{"kit-volsentry"};
    std::string root_ = scratch_.path();
    kit_test::ScratchSettings settings_{root_};
    std::string log_, err_;
};

TEST_F(VolsentryProcessTest, RegistrationWritesEnablesReplacesAndRemovesTheUnit) {
    // Not registered: a plain start ends at once, and so does one whose word is followed by more.
    EXPECT_EQ(run({}).code, drive::kExitNotRegistered);
    EXPECT_EQ(run({"-RegServer", "extra"}).code, drive::kExitNotRegistered);
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    EXPECT_TRUE(calls().empty());

    // The first registration has nothing installed to stop, so only a reload and an enable are
    // logged.
    ASSERT_TRUE(run({"-RegServer"}).success()) << err_;
    EXPECT_THAT(calls(), ElementsAre("daemon-reload", "enable emulation-drive.service"));
    const std::string unit = readFile(unitFile());
    const std::string program = besideSelf("Volsentry");
    EXPECT_THAT(unit, HasSubstr("Description=Emulation Drive\n"));
    EXPECT_THAT(unit, HasSubstr("ExecStart=\"" + program + "\" \"-Service\"\n"));
    EXPECT_THAT(unit, HasSubstr("ExecStopPost=\"" + program + "\" \"-Recover\"\n"));
    EXPECT_THAT(unit, HasSubstr("WantedBy=multi-user.target\n"));

    // A second registration stops and removes the installed service, then installs it again.
    std::filesystem::remove(log_);
    // A second registration logs stop, disable and daemon-reload for the removal, then
    // daemon-reload and enable for the new install, five calls in all.
    ASSERT_TRUE(run({"/regserver"}).success()) << err_;
    EXPECT_THAT(calls(), ElementsAre("stop emulation-drive.service", "disable emulation-drive.service", "daemon-reload",
                                     "daemon-reload", "enable emulation-drive.service"));

    std::filesystem::remove(log_);
    ASSERT_TRUE(run({"-UnregServer"}).success()) << err_;
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    EXPECT_THAT(calls(),
                ElementsAre("stop emulation-drive.service", "disable emulation-drive.service", "daemon-reload"));
}

// With a systemctl path that does not exist, registration fails before any unit file is written.
TEST_F(VolsentryProcessTest, AFailedRegistrationSaysSoAndEndsNonZero) {
    platform::SettingsStore store;
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "SystemctlPath",
                                  root_ + "/no-such-systemctl"));
    const auto status = run({"-RegServer"});
    EXPECT_EQ(status.code, drive::kExitFailed);
    EXPECT_EQ(err_, "Couldn't open service manager\n");
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
}

// Told another system's root, the registration is that system's; a program that does not lie below
// that root cannot be registered there.
TEST_F(VolsentryProcessTest, AnotherSystemsRegistrationNeedsTheProgramBelowItsRoot) {
    // The other system's root gets its own unit directory, which must stay empty.
    const std::string other = scratch_.makeDir("other/etc/systemd/system");
    platform::ProcessOptions o = options();
    o.environment.push_back({platform::kSystemRootVariable, root_ + "/other"});
    platform::CapturedRun r;
    ASSERT_TRUE(platform::runAndCapture({besideSelf("Volsentry"), "-RegServer"}, r, o));
    EXPECT_EQ(r.status.code, drive::kExitFailed);
    // The error names the program and that root, then adds the same final line as any failed
    // install.
    EXPECT_EQ(r.err, besideSelf("Volsentry") + " does not lie below the system root " + root_ +
                         "/other\nCouldn't create service\n");
    EXPECT_TRUE(std::filesystem::is_empty(other));
    EXPECT_TRUE(calls().empty());
}

// Readiness is checked before the events exist from this side: the five names must open once
// "READY=1" has arrived.
TEST_F(VolsentryProcessTest, ReadyOnlyWithItsEventsAndStopsOnSigterm) {
    ASSERT_TRUE(run({"-RegServer"}).success()) << err_;
    NotifySocket notify(root_ + "/notify");
    ASSERT_TRUE(notify.bound());
    auto service = platform::Process::start({besideSelf("Volsentry"), "-Service"}, options(notify.path()));
    ASSERT_TRUE(service.ok()) << service.status();

    ASSERT_EQ(notify.receive(), "READY=1");
    withEvents();
    for (const char* name : {drive::kLockEvent, drive::kSyncEvent, drive::kStopEvent, drive::kLockFailedEvent,
                             drive::kUnlockFailedEvent}) {
        platform::NamedEvent e;
        EXPECT_EQ(platform::NamedEvent::open(name, e), platform::StatusCode::Ok) << name;
    }

    // A second copy finds the names in use: no watcher, no readiness, a non-zero end.
    NotifySocket secondNotify(root_ + "/notify2");
    // The second copy's run has already ended when runAndCapture returns, so any readiness it sent
    // would already be queued.
    platform::CapturedRun second;
    ASSERT_TRUE(platform::runAndCapture({besideSelf("Volsentry"), "-Service"}, second, options(secondNotify.path())));
    EXPECT_EQ(second.status.code, drive::kExitFailed);
    EXPECT_EQ(secondNotify.receive(MSG_DONTWAIT), "<nothing>");

    // SIGTERM must bring "STOPPING=1", a successful exit and the removal of the events.
    ASSERT_TRUE(service->sendSignal(SIGTERM).ok());
    EXPECT_EQ(notify.receive(), "STOPPING=1");
    const platform::ExitStatus status = service->wait();
    EXPECT_TRUE(status.success()) << status.code << " " << status.signal;
    platform::NamedEvent gone;
    // NotFound shows the lock event's name was closed on the way out.
    EXPECT_EQ(platform::NamedEvent::open(drive::kLockEvent, gone), platform::StatusCode::NotFound);
    // Unset so that no later test works in this test's events directory.
    kit_test::unsetEnv("VARNEL_EVENTS_DIR");
}

}  // namespace
