/*
 * Tests service registration, unit-file rendering, service settings, readiness notification and
 * ServiceControl waking. The registration tests run a fake systemctl found beside the test binary.
 * They read back the log file named by FAKE_SYSTEMCTL_LOG and name in FAKE_SYSTEMCTL_FAIL the
 * subcommand that should fail. Notification is checked with a datagram socket bound at a path or
 * an abstract name. The control tests raise SIGTERM and SIGINT at the test process itself.
 */
#include "platform/service/service_control.h"
#include "platform/service/service_notify.h"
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using kit_test::lines;
using kit_test::readFile;

using kit_test::besideSelf;
using platform::ServiceStep;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh scratch directory holding an empty units directory and a log path. The
// fake's environment variables are cleared in TearDown so that a failing subcommand set by one
// test cannot reach the next.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        units_ = dir_ + "/units";
        log_ = dir_ + "/systemctl.log";
        std::filesystem::create_directory(units_);
        kit_test::setEnv("FAKE_SYSTEMCTL_LOG", log_);
        // Cleared here too, in case it was set outside the fixture before the test started.
        kit_test::unsetEnv("FAKE_SYSTEMCTL_FAIL");
        // The manager settings name the fake systemctl and the scratch units directory, so no real
        // manager or system unit directory is touched.
        settings_ = {besideSelf("fake_systemctl"), units_};
        unit_.unitName = "emulation-drive.service";
        unit_.description = "Emulation Drive";
        unit_.start = {"/opt/kit/bin/Volsentry", "-Service"};
        unit_.stopPost = {"/opt/kit/bin/Volsentry", "-Recover"};
    }
    void TearDown() override {
        kit_test::unsetEnv("FAKE_SYSTEMCTL_LOG");
        kit_test::unsetEnv("FAKE_SYSTEMCTL_FAIL");
    }
    std::string unitFile() const { return units_ + "/emulation-drive.service"; }
    // One line per manager call, as the expectations show: the subcommand, then its argument after
    // a space, such as "enable emulation-drive.service".
    std::vector<std::string> calls() const { return lines(readFile(log_)); }

    // Members are initialized in declaration order, so scratch_ must stay above dir_, which reads
    // its path; moving it below would read an unconstructed ScratchDir.
    kit_test::ScratchDir scratch_{"kit-service"};
    std::string dir_ = scratch_.path();
    std::string units_, log_;
    platform::ServiceManagerSettings settings_;
    platform::ServiceUnit unit_;
};

TEST_F(RegistrationTest, InstallWritesAndEnablesTheUnitAndUninstallRemovesIt) {
    EXPECT_FALSE(platform::isServiceInstalled(unit_.unitName, settings_));
    ASSERT_TRUE(platform::installService(unit_, settings_).ok());
    EXPECT_TRUE(platform::isServiceInstalled(unit_.unitName, settings_));
    // Install reloads the manager before enabling, so it sees the unit file that was just written.
    EXPECT_THAT(calls(), ElementsAre("daemon-reload", "enable emulation-drive.service"));
    const std::string text = readFile(unitFile());
    EXPECT_THAT(text, HasSubstr("Description=Emulation Drive\n"));
    EXPECT_THAT(text, HasSubstr("Type=notify\n"));
    // Each ExecStart and ExecStopPost argument is written in double quotes.
    EXPECT_THAT(text, HasSubstr("ExecStart=\"/opt/kit/bin/Volsentry\" \"-Service\"\n"));
    EXPECT_THAT(text, HasSubstr("ExecStopPost=\"/opt/kit/bin/Volsentry\" \"-Recover\"\n"));
    EXPECT_THAT(text, HasSubstr("WantedBy=multi-user.target\n"));

    // The log is removed so that calls() shows only the uninstall's calls.
    std::filesystem::remove(log_);
    ASSERT_TRUE(platform::uninstallService(unit_.unitName, settings_).ok());
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    // Uninstall runs in reverse: stop, disable, then reload once the file is gone.
    EXPECT_THAT(calls(),
                ElementsAre("stop emulation-drive.service", "disable emulation-drive.service", "daemon-reload"));

    // Nothing installed: nothing to do, the manager is not even asked.
    std::filesystem::remove(log_);
    EXPECT_TRUE(platform::uninstallService(unit_.unitName, settings_).ok());
    EXPECT_TRUE(calls().empty());
}

TEST_F(RegistrationTest, FailuresAreReportedAndLeaveNoUnit) {
    kit_test::setEnv("FAKE_SYSTEMCTL_FAIL", "enable");
    // The step a failure names depends on the call that failed: a failing enable is reported as
    // Create, and no unit file is left behind.
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, settings_)), ServiceStep::Create);
    EXPECT_FALSE(std::filesystem::exists(unitFile()));

    kit_test::setEnv("FAKE_SYSTEMCTL_FAIL", "daemon-reload");
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, settings_)), ServiceStep::Manager);
    EXPECT_FALSE(std::filesystem::exists(unitFile()));

    kit_test::unsetEnv("FAKE_SYSTEMCTL_FAIL");
    // A systemctl path that does not exist fails at the Manager step, while a units directory that
    // does not exist fails at Create.
    platform::ServiceManagerSettings missing{dir_ + "/no-systemctl", units_};
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, missing)), ServiceStep::Manager);
    platform::ServiceManagerSettings noDir{settings_.systemctl, dir_ + "/no-units"};
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, noDir)), ServiceStep::Create);

    ASSERT_TRUE(platform::installService(unit_, settings_).ok());
    kit_test::setEnv("FAKE_SYSTEMCTL_FAIL", "disable");
    // A failing disable stops the uninstall at Open, and the unit file stays for a later try.
    EXPECT_EQ(platform::serviceStepOf(platform::uninstallService(unit_.unitName, settings_)), ServiceStep::Open);
    EXPECT_TRUE(std::filesystem::exists(unitFile()));
}

// A FIFO at the unit's path is left alone and the manager is not asked; a link there gives way to
// the unit file, and the file it names is not written.
TEST_F(RegistrationTest, AFifoAtTheUnitPathIsRefusedAndALinkReplaced) {
    ASSERT_EQ(::mkfifo(unitFile().c_str(), 0600), 0);
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, settings_)), ServiceStep::Create);
    // symlink_status looks at the FIFO itself without opening it, which could block.
    EXPECT_EQ(std::filesystem::symlink_status(unitFile()).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(calls().empty());

    std::filesystem::remove(unitFile());
    const std::string elsewhere = scratch_.write("elsewhere.service", "someone else's unit");
    std::filesystem::create_symlink(elsewhere, unitFile());
    ASSERT_TRUE(platform::installService(unit_, settings_).ok());
    // The link is replaced by a regular file, and the file it pointed to keeps its old bytes.
    EXPECT_EQ(std::filesystem::symlink_status(unitFile()).type(), std::filesystem::file_type::regular);
    EXPECT_THAT(readFile(unitFile()), HasSubstr("Description=Emulation Drive\n"));
    EXPECT_EQ(readFile(elsewhere), "someone else's unit");
}

// Another system's unit directory: the unit is enabled by its link there, as systemctl enable
// does it, and no manager is asked.
TEST_F(RegistrationTest, OnAnotherSystemTheUnitIsLinkedAndNoManagerIsAsked) {
    // With otherSystem set, enabling is done by hand in the units directory instead of through the
    // manager.
    settings_.otherSystem = true;
    const std::string link = units_ + "/multi-user.target.wants/emulation-drive.service";
    ASSERT_TRUE(platform::installService(unit_, settings_).ok());
    EXPECT_TRUE(platform::isServiceInstalled(unit_.unitName, settings_));
    EXPECT_THAT(readFile(unitFile()), HasSubstr("ExecStart=\"/opt/kit/bin/Volsentry\" \"-Service\"\n"));
    // The relative target resolves from the multi-user.target.wants directory up to the unit file;
    // canonical confirms both name the same file.
    EXPECT_EQ(std::filesystem::read_symlink(link), "../emulation-drive.service");
    EXPECT_EQ(std::filesystem::canonical(link), std::filesystem::canonical(unitFile()));
    // Again: the link is made anew.
    ASSERT_TRUE(platform::installService(unit_, settings_).ok());
    EXPECT_EQ(std::filesystem::read_symlink(link), "../emulation-drive.service");

    ASSERT_TRUE(platform::uninstallService(unit_.unitName, settings_).ok());
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    // exists of symlink_status tests the link itself, so a dangling link left behind would still
    // fail this check.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(calls().empty());

    // Something of its own at the link's place is left alone, and the unit is not installed.
    kit_test::writeFile(link, "someone else's");
    EXPECT_EQ(platform::serviceStepOf(platform::installService(unit_, settings_)), ServiceStep::Create);
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    EXPECT_EQ(readFile(link), "someone else's");
    EXPECT_TRUE(calls().empty());
}

struct QuoteCase {
    const char* label;
    std::string argument;
    // Empty means renderServiceUnit must return an empty text, which the test reads as the unit
    // being refused.
    const char* expected;  // the ExecStart line, or "" when the unit must be refused
};

// Gives gtest the case label to print, so the ZeroByte and LineEnd arguments are not printed raw
// in failure messages.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.label; }

class UnitQuotingTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(UnitQuotingTest, ArgumentsReachTheServiceVerbatim) {
    platform::ServiceUnit u{"x.service", "X", {"/bin/prog", GetParam().argument}, {}};
    const std::string text = platform::renderServiceUnit(u);
    if (*GetParam().expected == '\0') {
        EXPECT_EQ(text, "");
        return;
    }
    // The leading newline requires ExecStart to start a line. The trailing one requires the quoted
    // argument to end it.
    EXPECT_THAT(text, HasSubstr(std::string("\nExecStart=\"/bin/prog\" ") + GetParam().expected + "\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("ExecStopPost")));
}

INSTANTIATE_TEST_SUITE_P(Arguments, UnitQuotingTest,
                         ::testing::Values(QuoteCase{"Space", "a b", "\"a b\""},
                                           QuoteCase{"QuoteAndBackslash", "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
                                           QuoteCase{"Specifier", "%h", "\"%%h\""},
                                           QuoteCase{"Variable", "$HOME", "\"$$HOME\""},
                                           QuoteCase{"LineEnd", "a\nExecStartPre=/bin/evil", ""},
                                           QuoteCase{"ZeroByte", std::string("a\0b", 3), ""}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ServiceSettings, ComeFromTheMachineHiveOnly) {
    const kit_test::ScratchSettings settings;
    platform::SettingsStore store;

    // With nothing stored, both places fall back to the kDefault constants.
    auto s = platform::serviceManagerSettings();
    EXPECT_EQ(s.systemctl, platform::kDefaultSystemctl);
    EXPECT_EQ(s.unitDirectory, platform::kDefaultUnitDirectory);

    ASSERT_TRUE(store.writeString(platform::Hive::User, platform::kServiceSettingsKey, "SystemctlPath", "/user/sc"));
    // A value in the User hive is ignored; only the Machine hive counts.
    EXPECT_EQ(platform::serviceManagerSettings().systemctl, platform::kDefaultSystemctl);
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "SystemctlPath", "/m/sc"));
    // The value name matches in any case: "unitdirectory" sets UnitDirectory.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "unitdirectory", "/m/units"));
    s = platform::serviceManagerSettings();
    EXPECT_EQ(s.systemctl, "/m/sc");
    EXPECT_EQ(s.unitDirectory, "/m/units");
    EXPECT_FALSE(s.otherSystem);
}

// With the system-root variable set, settings describe the system below that root. With root /r,
// the default unit directory becomes /r plus kDefaultUnitDirectory, and otherSystem is set.
TEST(ServiceSettings, OfAnotherSystemAreItsOwnBelowItsRoot) {
    const kit_test::ScratchDir other("kit-other-system");
    const kit_test::ScopedEnv root(platform::kSystemRootVariable, other.path());
    auto s = platform::serviceManagerSettings();
    EXPECT_EQ(s.unitDirectory, other.path() + platform::kDefaultUnitDirectory);
    EXPECT_TRUE(s.otherSystem);
    // Its own hive names its places as it sees them.
    platform::SettingsStore store;
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "UnitDirectory", "/m/units"));
    EXPECT_EQ(store.hiveDirectory(platform::Hive::Machine), other.path() + "/etc/varnel/registry");
    // A unit directory stored in that system's own hive is written as that system sees it, so
    // /m/units becomes the root followed by /m/units.
    EXPECT_EQ(platform::serviceManagerSettings().unitDirectory, other.path() + "/m/units");
}

// A notification socket as the service manager has it.
class NotifySocket {
public:
    // A name starting with '@' is bound in the abstract namespace: its first byte becomes NUL, and
    // the address length counts the name's bytes only, since abstract names are delimited by
    // length, not by a terminator.
    explicit NotifySocket(const std::string& name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        if (name[0] == '@') addr.sun_path[0] = '\0';
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
        // A 10-second receive timeout lets a missing datagram show up as "<nothing>" instead of
        // hanging the test.
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    std::string receive() {
        char buf[512];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "<nothing>";
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ServiceNotify, DatagramsReachThePathOrAbstractSocket) {
    const kit_test::ScratchDir scratch("kit-notify");
    const std::string& dir = scratch.path();
    // The process id keeps abstract names apart when test runs overlap, since abstract names are
    // shared machine-wide and have no file to clean up.
    const std::string abstractName = "@kit-notify-test-" + std::to_string(::getpid());
    for (const std::string& name : {dir + "/notify", abstractName}) {
        NotifySocket sock(name);
        ASSERT_TRUE(sock.bound()) << name;
        kit_test::setEnv("NOTIFY_SOCKET", name);
        // With NOTIFY_SOCKET set, the process counts as started by the service manager.
        EXPECT_TRUE(platform::startedByServiceManager());
        EXPECT_TRUE(platform::notifyServiceManager("READY=1"));
        EXPECT_EQ(sock.receive(), "READY=1");
        EXPECT_TRUE(platform::notifyServiceManager("STOPPING=1"));
        EXPECT_EQ(sock.receive(), "STOPPING=1");
    }
    kit_test::unsetEnv("NOTIFY_SOCKET");
    // Notifying fails when NOTIFY_SOCKET is unset, and also when it holds a relative path.
    EXPECT_FALSE(platform::notifyServiceManager("READY=1"));
    kit_test::setEnv("NOTIFY_SOCKET", "relative/path");
    EXPECT_FALSE(platform::notifyServiceManager("READY=1"));
    kit_test::unsetEnv("NOTIFY_SOCKET");
}

TEST(ServiceControlTest, SigtermAndPostsWakeTheWaiter) {
    platform::ServiceControl control;
    ASSERT_TRUE(control.ok());
    // A post from another thread wakes the waiter with Posted.
    std::thread poster([&] { control.post(); });
    EXPECT_EQ(control.wait(), platform::ServiceControl::Wake::Posted);
    poster.join();

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);  // blocked: it waits in the signal descriptor
    control.post();
    // Both a stop signal and a post are pending here. The first wait reports Stop and the second
    // Posted, so neither wake is lost.
    EXPECT_EQ(control.wait(), platform::ServiceControl::Wake::Stop);
    EXPECT_EQ(control.wait(), platform::ServiceControl::Wake::Posted);
}

TEST(ServiceControlTest, CtrlCStopsOnlyWhereAsked) {
    {
        // TerminateOrCtrlC adds SIGINT to the signals that wake the waiter with Stop.
        platform::ServiceControl control(platform::StopSignals::TerminateOrCtrlC);
        ASSERT_TRUE(control.ok());
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);  // blocked like SIGTERM
        EXPECT_EQ(control.wait(), platform::ServiceControl::Wake::Stop);
    }
    // Without it SIGINT is not taken: with SIGINT ignored it does not reach the waiter.
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    // Ignoring SIGINT keeps the default control's untaken SIGINT from ending the test. The saved
    // action is put back at the end.
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
    platform::ServiceControl control;
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    control.post();
    // The post makes sure wait returns. Posted, with no Stop, shows the SIGINT never reached the
    // default control.
    EXPECT_EQ(control.wait(), platform::ServiceControl::Wake::Posted);
    ::sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
