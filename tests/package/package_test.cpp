// The kit's Debian package: made by CPack from this build, unpacked with dpkg-deb into a scratch
// directory, every deliverable found there checked, and programs run from there (the version
// tool on a real X server); checked by lintian; and, on a scratch copy of this machine, installed
// with apt and dpkg, upgraded, removed and purged as on the machine itself and into another root
// there, and the README's commands run as a new user runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Zephlor/str_array.h"
#include "Zephlor/version_tool.h"
#include "common/kit_registry_names.h"
#include "drive/service/drive_event_names.h"
#include "platform/drives/drive_table.h"
#include "platform/events/named_event.h"
#include "platform/module/version_record.h"
#include "platform/process/process.h"
#include "platform/service/service_registration.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/x_display.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The tags lintian gives for the kit's prefix: the package is a vendor's add-on and installs
// under /opt on purpose.
const std::set<std::string> kOptTags = {"dir-or-file-in-opt"};

// Deliverables built with the fortified functions whose every call of a function with a checked
// form lintian looks for cannot be checked: the version dialog library reads ELF sections with
// pread into buffers whose size only the run time knows.
const std::set<std::string> kNothingToFortify = {"opt/discwright/lib/libZephlor.so"};

struct LintianTag {
    char severity;  // E, W, I, ...
    std::string tag;
    std::string file;  // the file the tag points at, when it points at one
    std::string line;
};

// lintian's lines "E: package: tag [file]" or "E: package: tag details".
std::vector<LintianTag> parseLintian(const std::string& out) {
    std::vector<LintianTag> tags;
    for (const std::string& line : kit_test::lines(out)) {
        const auto name = line.find(": ", 3);
        if (line.size() < 4 || line[1] != ':' || line[2] != ' ' || name == std::string::npos) continue;
        const std::string rest = line.substr(name + 2);
        const auto blank = rest.find(' ');
        LintianTag t{line[0], rest.substr(0, blank), "", line};
        if (blank != std::string::npos && rest[blank + 1] == '[' && rest.back() == ']')
            t.file = rest.substr(blank + 2, rest.size() - blank - 3);
        tags.push_back(std::move(t));
    }
    return tags;
}

platform::CapturedRun runTool(const std::vector<std::string>& argv, const platform::ProcessOptions& options = {}) {
    platform::CapturedRun run;
    EXPECT_TRUE(platform::runAndCapture(argv, run, options)) << argv[0];
    return run;
}

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_.emplace("kit-package");
        // Under ctest the fixture has made the package of this build; by hand it is made here.
        std::string out;
        if (const char* dir = std::getenv("KIT_PACKAGE_DIR"); dir && *dir) {
            out = dir;
        } else {
            out = scratch_->file("out");
            const auto made =
                runTool({KIT_CPACK, "--config", std::string(KIT_BUILD_DIR) + "/CPackConfig.cmake", "-B", out});
            ASSERT_TRUE(made.status.success()) << made.out << made.err;
        }
        const std::string name = std::string("discwright_") + KIT_VERSION + "_";
        const std::string debugName = std::string("discwright-dbgsym_") + KIT_VERSION + "_";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec)) {
            const std::string file = entry.path().filename().string();
            if (entry.path().extension() == ".deb" && file.rfind(name, 0) == 0) deb_ = entry.path().string();
            if (entry.path().extension() == ".ddeb" && file.rfind(debugName, 0) == 0) ddeb_ = entry.path().string();
        }
        ASSERT_FALSE(deb_.empty()) << "no package in " << out;
        const auto unpacked = runTool({"dpkg-deb", "-x", deb_, scratch_->file("root")}, searching());
        ASSERT_TRUE(unpacked.status.success()) << unpacked.err;
        const auto control = runTool({"dpkg-deb", "-e", deb_, scratch_->file("control")}, searching());
        ASSERT_TRUE(control.status.success()) << control.err;
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    void SetUp() override {
        ASSERT_FALSE(deb_.empty());
        work_ = scratch_->makeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        kit_test::makeDirectories(work_ / "registry" / "machine");
        fs::permissions(work_ / "registry" / "machine", fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        kit_test::makeDirectories(work_ / "registry" / "user");
    }

    static platform::ProcessOptions searching() {
        platform::ProcessOptions options;
        options.searchPath = true;
        return options;
    }
    static fs::path prefix() { return fs::path(scratch_->file("root")) / fs::path(KIT_PACKAGE_PREFIX).relative_path(); }
    static std::string bin(const std::string& name) { return (prefix() / "bin" / name).string(); }
    platform::ProcessOptions onOwnSettings() const {
        platform::ProcessOptions options;
        options.workingDirectory = work_.string();
        options.environment = {{"VARNEL_REGISTRY_ROOT", (work_ / "registry").string()}};
        return options;
    }
    platform::SettingsStore store() const {
        return platform::SettingsStore(
            {(work_ / "registry" / "machine").string(), (work_ / "registry" / "user").string()}, true);
    }
    std::string kitValue(unsigned nameId) const {
        std::string value;
        // A value that is not there reads as empty, which the tests compare.
        platform::ignoreStatus(store().readString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                  KitRegistryName(nameId), value));
        return value;
    }

    static inline std::optional<kit_test::ScratchDir> scratch_;
    static inline std::string deb_;
    static inline std::string ddeb_;  // the debug symbols package
    fs::path work_;
};

TEST_F(PackageTest, ControlNamesThePackageAndItsMaintainerScriptsPlayTheInstaller) {
    const auto fields = runTool({"dpkg-deb", "-f", deb_, "Package", "Version", "Architecture", "Depends"}, searching());
    EXPECT_THAT(fields.out, HasSubstr("Package: discwright\n"));
    EXPECT_THAT(fields.out, HasSubstr(std::string("Version: ") + KIT_VERSION + "\n"));
    EXPECT_THAT(fields.out, HasSubstr("libqt6widgets6"));
    const std::string fixedPrefix = KIT_PACKAGE_PREFIX;
    const fs::path control = scratch_->file("control");
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        EXPECT_NE(fs::status(control / script).permissions() & fs::perms::owner_exec, fs::perms::none) << script;
        const auto syntax = runTool({"sh", "-n", (control / script).string()}, searching());
        EXPECT_TRUE(syntax.status.success()) << script << syntax.err;
    }
    const std::string postinst = kit_test::readFile(control / "postinst");
    EXPECT_THAT(postinst, HasSubstr("PREFIX=\"$DPKG_ROOT" + fixedPrefix + "\"\n"));
    EXPECT_THAT(postinst, HasSubstr("\"$PREFIX/bin/KvxInstall\" -Register \"" KIT_VERSION "\"\n"));
    EXPECT_THAT(postinst, HasSubstr("groupadd --system varnel"));
    EXPECT_THAT(postinst, HasSubstr("\"$PREFIX/bin/Volsentry\" -RegServer"));
    const std::string prerm = kit_test::readFile(control / "prerm");
    EXPECT_THAT(prerm, HasSubstr("\"$PREFIX/bin/KvxInstall\" -Uninstall"));
    EXPECT_THAT(prerm, HasSubstr("\"$PREFIX/bin/Volsentry\" -UnregServer"));
    // The service's unit names the programs where the package puts them.
    EXPECT_THAT(kit_test::readFile(prefix() / "share" / "varnel" / "emulation-drive.service"),
                HasSubstr("ExecStart=\"" + fixedPrefix + "/bin/Volsentry\""));
}

TEST_F(PackageTest, EveryDeliverableFoundCarriesAVersionRecordAndTheVersionToolListsThemAll) {
    // The settings tool's command names are links to it: they are listed too, with its record.
    int seen = 0;
    int links = 0;
    for (const auto& [dir, fileType] : {std::pair<const char*, std::uint32_t>{"bin", 1}, {"lib", 2}}) {
        for (const auto& entry : fs::directory_iterator(prefix() / dir)) {
            if (entry.is_symlink()) ++links;
            SCOPED_TRACE(entry.path().string());
            const auto read = platform::readVersionRecordFromFile(entry.path().string());
            ASSERT_TRUE(read.ok());
            const platform::VersionRecord& record = *read;
            EXPECT_EQ(record.fixed.fileType, fileType);
            for (const char* field : {"FileDescription", "FileVersion", "InternalName", "OriginalFilename",
                                      "ProductName", "ProductVersion"})
                EXPECT_FALSE(record.get(field).empty()) << field;
            ++seen;
        }
    }
    // What the version tool shows: each name has a record behind it, the programs first.
    EXPECT_EQ(links, 12);
    TStrArray names;
    ASSERT_TRUE(zephlor::CollectNames(prefix().string(), names));
    EXPECT_EQ(names.GetCount(), seen);
    bool inLibraries = false;
    for (int i = 0; i < names.GetCount(); ++i) {
        const std::string name = names.GetAt(i);
        SCOPED_TRACE(name);
        const bool library = name.rfind("../lib/", 0) == 0;
        EXPECT_TRUE(library || !inLibraries);
        inLibraries = library;
        EXPECT_TRUE(platform::readVersionRecordFromFile((prefix() / "bin" / name).string()).ok());
    }
}

TEST_F(PackageTest, FlaydRunsFromTheUnpackedPackage) {
    kit_test::writeFile(work_ / "dvdroot" / "Movies" / "intro.thp", "frames");
    const std::string layout = (work_ / "game.vxq").string();
    const auto result =
        runTool({bin("Flayd"), "-nologo", "-new", layout, "-DvdRoot=" + (work_ / "dvdroot").string()}, onOwnSettings());
    ASSERT_TRUE(result.status.success()) << result.status.code << "\n" << result.out << result.err;
    EXPECT_THAT(kit_test::readFile(layout), HasSubstr("Movies\\intro.thp,"));
}

TEST_F(PackageTest, KvxInstallRecordsTheUnpackedInstallation) {
    const auto result = runTool({bin("KvxInstall"), "-Register", KIT_VERSION}, onOwnSettings());
    ASSERT_TRUE(result.status.success()) << result.err;
    EXPECT_EQ(kitValue(IDS_REG_INSTALL_PATH), prefix().string());
    EXPECT_EQ(kitValue(IDS_REG_VERSION), KIT_VERSION);
    struct stat st {};
    ASSERT_EQ(::stat(store().hiveFile(platform::Hive::Machine).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
}

TEST_F(PackageTest, ZephlorShowsTheUnpackedKitsVersionsOnARealDisplay) {
    ASSERT_TRUE(runTool({bin("KvxInstall"), "-Register", KIT_VERSION}, onOwnSettings()).status.success());
    kit_test::XDisplay display;
    platform::ProcessOptions options = onOwnSettings();
    for (const auto& variable : display.environment()) options.environment.push_back(variable);
    options.environment.push_back({"XDG_RUNTIME_DIR", work_.string()});
    fs::permissions(work_, fs::perms::owner_all, fs::perm_options::replace);
    auto zephlor = platform::Process::start({bin("Zephlor")}, options);
    ASSERT_TRUE(zephlor.ok());
    const std::string window = display.waitForWindow("Versions");
    EXPECT_FALSE(window.empty()) << "the version dialog did not show";
    std::optional<platform::ExitStatus> status;
    if (!window.empty()) {
        EXPECT_TRUE(display.xdotool({"windowfocus", "--sync", window}));
        EXPECT_TRUE(display.xdotool({"key", "Return"}));
        kit_test::waitUntil([&] { return (status = zephlor->tryWait()).has_value(); });
    }
    if (!status) {
        EXPECT_TRUE(zephlor->sendSignal(SIGKILL));
        zephlor->wait();
    }
    ASSERT_TRUE(status.has_value()) << "Zephlor did not end after its dialog closed";
    EXPECT_TRUE(status->success()) << status->code;
}

TEST_F(PackageTest, LintianFindsNoErrorOrWarningInEitherPackageButThoseOfTheOptPrefix) {
    EXPECT_FALSE(ddeb_.empty()) << "no debug symbols package beside " << deb_;
    std::vector<std::string> argv = {"lintian", "--fail-on", "none", "--display-info", deb_};
    if (!ddeb_.empty()) argv.push_back(ddeb_);
    const auto run = runTool(argv, searching());
    ASSERT_TRUE(run.status.success()) << run.status.code << run.err;
    const std::vector<LintianTag> tags = parseLintian(run.out);
    std::vector<std::string> faults;
    std::set<std::string> seen;
    for (const auto& t : tags) {
        seen.insert(t.tag);
        const bool fault = (t.severity == 'E' || t.severity == 'W') && !kOptTags.count(t.tag);
        // The hardening lintian reports only as information: immediate binding in every build,
        // the fortified functions in the optimised builds without a sanitizer.
        const bool unfortified = t.tag == "hardening-no-fortify-functions" && !kNothingToFortify.count(t.file);
        const bool unhardened = t.tag == "hardening-no-bindnow" || (KIT_FORTIFIED && unfortified);
        if (fault || unhardened) faults.push_back(t.line);
    }
    EXPECT_THAT(faults, IsEmpty()) << run.out;
    // lintian read both packages: the prefix's tag is there, and the debug package's pointer to
    // the kit's documentation.
    EXPECT_THAT(seen, Contains("dir-or-file-in-opt")) << run.out << run.err;
    EXPECT_THAT(seen, Contains("cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package")) << run.out;
}

TEST_F(PackageTest, KitPackageBuildsTheDeliverablesAndNoTestProgram) {
    if (std::string(KIT_GENERATOR) != "Ninja") GTEST_SKIP() << "the build's inputs are read from Ninja";
    // Every command a build of the target from nothing would run.
    const auto commands = runTool({KIT_MAKE_PROGRAM, "-C", KIT_BUILD_DIR, "-t", "commands", "kit_package"});
    ASSERT_TRUE(commands.status.success()) << commands.err;
    std::set<std::string> packaged;
    for (const char* dir : {"bin", "lib"}) {
        for (const auto& entry : fs::directory_iterator(prefix() / dir)) {
            if (!entry.is_symlink()) packaged.insert(std::string(dir) + "/" + entry.path().filename().string());
        }
    }
    ASSERT_GT(packaged.size(), 20u);
    // The programs and libraries they link: those the package holds, and no other (no test
    // program, no fake, no peer).
    std::set<std::string> built;
    for (const std::string& command : kit_test::lines(commands.out)) {
        for (const char* dir : {" -o bin/", " -o lib/"}) {
            const auto at = command.find(dir);
            if (at != std::string::npos) built.insert(command.substr(at + 4, command.find(' ', at + 4) - at - 4));
        }
    }
    EXPECT_EQ(built, packaged);
}

TEST_F(PackageTest, TheDebugSymbolsPackageHoldsTheSymbolsOfEveryStrippedDeliverable) {
    ASSERT_FALSE(ddeb_.empty()) << "no debug symbols package beside " << deb_;
    const auto fields = runTool({"dpkg-deb", "-f", ddeb_, "Package", "Depends"}, searching());
    EXPECT_THAT(fields.out, HasSubstr("Package: discwright-dbgsym\n"));
    EXPECT_THAT(fields.out, HasSubstr(std::string("Depends: discwright (= ") + KIT_VERSION + ")"));
    const auto listed = runTool({"dpkg-deb", "-c", ddeb_}, searching());
    ASSERT_TRUE(listed.status.success()) << listed.err;
    int deliverables = 0;
    for (const char* dir : {"bin", "lib"}) {
        for (const auto& entry : fs::directory_iterator(prefix() / dir)) {
            if (entry.is_symlink()) continue;
            SCOPED_TRACE(entry.path().string());
            ++deliverables;
            // Stripped: no symbol table left, and a build ID that names its debugging file.
            const auto sections = runTool({"readelf", "-S", "-W", entry.path().string()}, searching());
            EXPECT_THAT(sections.out, ::testing::Not(HasSubstr(" .symtab "))) << sections.err;
            EXPECT_THAT(sections.out, ::testing::Not(HasSubstr(" .debug_info ")));
            const auto notes = runTool({"readelf", "-n", entry.path().string()}, searching());
            const auto at = notes.out.find("Build ID: ");
            ASSERT_NE(at, std::string::npos) << notes.out << notes.err;
            const std::string id = notes.out.substr(at + 10, notes.out.find('\n', at) - at - 10);
            ASSERT_GT(id.size(), 2u);
            EXPECT_THAT(listed.out,
                        HasSubstr("./usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug\n"));
        }
    }
    EXPECT_GT(deliverables, 20);
}

// The stand-in systemctl's calls that change something, one a line, its options left out
// ("daemon-reload", "enable emulation-drive.service", ...); its queries (is-enabled, is-active)
// are left out too. Lines that others wrote into its log stay as they are.
std::vector<std::string> changesIn(const std::string& log) {
    std::vector<std::string> changes;
    for (const std::string& line : kit_test::lines(log)) {
        std::istringstream words(line);
        std::string call;
        for (std::string word; words >> word;) {
            if (word.starts_with('-')) continue;
            call += (call.empty() ? "" : " ") + word;
        }
        if (call.rfind("is-enabled ", 0) == 0 || call.rfind("is-active ", 0) == 0) continue;
        changes.push_back(call);
    }
    return changes;
}

std::vector<std::string> from(const std::vector<std::string>& all, std::size_t first) {
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
}

// A scratch copy of this machine (scratch_machine): the package is installed, upgraded, removed
// and purged there with the machine's own dpkg and apt, as on the machine itself, and nothing of
// the machine changes. systemctl there is the stand-in, which logs into the share directory (a
// directory of the test seen at its own path there, as is the package's); `systemd` says whether
// systemd runs there as far as the maintainer scripts can tell (/run/systemd/system).
class ScratchMachine {
public:
    ScratchMachine(const fs::path& dir, const std::string& package, bool systemd) : dir_(dir), package_(package) {
        fs::create_directories(share());
        fs::create_directories(runDirectory());
        if (systemd) fs::create_directories(runDirectory() / "systemd" / "system");
        // A machine image may forbid starting services (policy-rc.d answering 101); a fresh
        // machine allows it.
        kit_test::writeFile(share() / "policy-rc.d", "#!/bin/sh\nexit 0\n");
        fs::permissions(share() / "policy-rc.d", fs::perms::owner_exec, fs::perm_options::add);
    }

    static constexpr const char* kSanitizerVariables[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                                                          "TSAN_OPTIONS"};

    // Why no copy can be made here, or nothing when one can.
    static std::optional<std::string> unavailable() {
        if (::geteuid() != 0) return "only root can make a scratch copy of the machine";
        const kit_test::ScratchDir dir("kit-machine");
        const ScratchMachine machine(dir.path(), "", false);
        const platform::CapturedRun run = machine.run({"true"});
        if (run.status.code == 125) return run.err;
        return std::nullopt;
    }

    fs::path share() const { return dir_ / "share"; }
    // The machine's /run, as this process reaches it.
    fs::path runDirectory() const { return dir_ / "machine" / "run"; }
    std::string systemctlLogFile() const { return (share() / "systemctl.log").string(); }
    std::vector<std::string> systemctlChanges() const { return changesIn(kit_test::readFile(systemctlLogFile())); }
    std::string systemctlLog() const { return kit_test::readFile(systemctlLogFile()); }

    // `argv` run there as root in /, with a plain environment and `environment` besides.
    platform::CapturedRun run(std::vector<std::string> argv,
                              const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
        std::vector<std::string> command = {kit_test::besideSelf("scratch_machine"), (dir_ / "machine").string()};
        const auto add = [&command](std::initializer_list<std::string> args) { command.insert(command.end(), args); };
        add({"--bind", share().string()});
        if (!package_.empty()) add({"--bind", fs::path(package_).parent_path().string()});
        if (fs::exists(kPolicy)) add({"--file", (share() / "policy-rc.d").string(), kPolicy});
        add({"--file", kit_test::besideSelf("fake_systemctl"), "/usr/bin/systemctl", "--", "env", "-i",
             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "LC_ALL=C.UTF-8",
             "TMPDIR=/tmp", "DEBIAN_FRONTEND=noninteractive", "FAKE_SYSTEMCTL_LOG=" + systemctlLogFile()});
        // A sanitizer build's programs keep their run-time options there.
        for (const char* name : kSanitizerVariables) {
            if (const auto value = kit_test::env(name)) command.push_back(std::string(name) + "=" + *value);
        }
        for (const auto& [name, value] : environment) command.push_back(name + "=" + value);
        command.insert(command.end(), argv.begin(), argv.end());
        platform::CapturedRun result;
        EXPECT_TRUE(platform::runAndCapture(command, result)) << argv[0];
        return result;
    }
    platform::CapturedRun shell(const std::string& script,
                                const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
        return run({"sh", "-c", script}, environment);
    }
    bool exists(const std::string& path) const { return run({"test", "-e", path}).status.success(); }
    std::string read(const std::string& path) const { return run({"cat", path}).out; }

    // dpkg's state of the package ("install ok installed", ...) on the machine, or below `root`.
    std::string state(const std::string& root = "") const {
        std::vector<std::string> argv = {"dpkg-query"};
        if (!root.empty()) argv.push_back("--admindir=" + root + "/var/lib/dpkg");
        for (const char* arg : {"-W", "-f=${Status}", "discwright"}) argv.emplace_back(arg);
        const platform::CapturedRun query = run(argv);
        return query.status.success() ? query.out : "";
    }

    // The kit's places of the running system, as the machine sees them: each entry's type, mode,
    // path and link, and each file's checksum.
    std::string digest() const {
        return shell(
                   "for d in /etc/varnel /etc/systemd/system /run/varnel /var/lib/discwright /opt/discwright; do"
                   "  if [ -e \"$d\" ]; then"
                   "    find \"$d\" -printf '%y %m %p %l\\n' | LC_ALL=C sort;"
                   "    find \"$d\" -type f -exec sha256sum {} + | LC_ALL=C sort;"
                   "  else echo \"$d absent\"; fi;"
                   "done; sha256sum /etc/group /etc/gshadow")
            .out;
    }
    // Every file, link or removal that the runs left in the overlay: what of the machine changed.
    std::vector<std::string> changes() const {
        std::vector<std::string> changed;
        const fs::path upper = dir_ / "machine" / "upper";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(upper, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec) || it->is_symlink(ec)) changed.push_back(it->path().lexically_relative(upper));
        }
        return changed;
    }

private:
    static constexpr const char* kPolicy = "/usr/sbin/policy-rc.d";

    fs::path dir_;
    std::string package_;
};

// The emulation drive as a service that holds it locked has it: the unlock request's events, in
// an events directory of the test's choice. Each unlock request is answered (success) and leaves
// the line "unlock" in a log.
class LockedDrive {
public:
    LockedDrive(const fs::path& events, std::string log)
        : events_("VARNEL_EVENTS_DIR", events.string()), log_(std::move(log)) {
        EXPECT_TRUE(platform::NamedEvent::create(drive::kUnlockEvent, unlock_));
        EXPECT_TRUE(platform::NamedEvent::create(drive::kUnlockFailedEvent, failed_));
        EXPECT_TRUE(platform::NamedEvent::create("kit-test-done", done_, nullptr, platform::EventAccess::OwnerOnly));
        watcher_ = std::thread([this] {
            platform::NamedEvent* const events[] = {&unlock_, &done_};
            while (platform::waitAnyFor(events, 200000).valueOr(-1) == 0) {
                ++requests_;
                if (std::FILE* f = std::fopen(log_.c_str(), "a")) {
                    std::fputs("unlock\n", f);
                    std::fclose(f);
                }
                platform::NamedEvent succeeded;
                if (platform::NamedEvent::open(drive::kUnlockSucceededEvent, succeeded)) {
                    platform::ignoreStatus(succeeded.set());  // the tool's wait shows whether it came
                }
            }
        });
    }
    ~LockedDrive() {
        platform::ignoreStatus(done_.set());  // a failed set leaves the watcher to its time-out
        watcher_.join();
    }
    LockedDrive(const LockedDrive&) = delete;
    LockedDrive& operator=(const LockedDrive&) = delete;

    int requests() const { return requests_.load(); }

private:
    kit_test::ScopedEnv events_;
    std::string log_;
    platform::NamedEvent unlock_, failed_, done_;
    std::atomic<int> requests_{0};
    std::thread watcher_;
};

#define SKIP_WITHOUT_SCRATCH_MACHINE()                                               \
    do {                                                                             \
        static const std::optional<std::string> why = ScratchMachine::unavailable(); \
        if (why) GTEST_SKIP() << "no scratch copy of this machine: " << *why;        \
    } while (false)

constexpr const char* kUnit = "emulation-drive.service";

TEST_F(PackageTest, WithSystemdTheServiceRunsAfterAnInstallAndAnUpgradeAndStopsBeforeARemove) {
    SKIP_WITHOUT_SCRATCH_MACHINE();
    const ScratchMachine machine(work_, deb_, true);
    const std::string unit = std::string("/etc/systemd/system/") + kUnit;

    const auto installed = machine.run({"dpkg", "--force-unsafe-io", "-i", deb_});
    ASSERT_TRUE(installed.status.success()) << installed.out << installed.err;
    EXPECT_EQ(machine.state(), "install ok installed");
    EXPECT_THAT(machine.systemctlChanges(),
                ElementsAre("daemon-reload", std::string("enable ") + kUnit, std::string("start ") + kUnit))
        << installed.err << machine.systemctlLog();
    EXPECT_TRUE(machine.exists(unit));

    // An upgrade (the same package once more): the old kit's service stops before its files go,
    // the new kit's starts once they are in place.
    std::size_t seen = machine.systemctlChanges().size();
    const auto upgraded = machine.run({"dpkg", "--force-unsafe-io", "-i", deb_});
    ASSERT_TRUE(upgraded.status.success()) << upgraded.out << upgraded.err;
    EXPECT_THAT(from(machine.systemctlChanges(), seen),
                ElementsAre(std::string("stop ") + kUnit, std::string("disable ") + kUnit, "daemon-reload",
                            "daemon-reload", std::string("enable ") + kUnit, std::string("start ") + kUnit));

    // A remove: the locked drive is unlocked through the service before the service stops.
    seen = machine.systemctlChanges().size();
    {
        const LockedDrive drive(machine.runDirectory() / "varnel" / "events", machine.systemctlLogFile());
        const auto removed = machine.run({"dpkg", "-r", "discwright"});
        ASSERT_TRUE(removed.status.success()) << removed.out << removed.err;
        EXPECT_EQ(drive.requests(), 1);
    }
    EXPECT_EQ(machine.state(), "deinstall ok config-files");
    EXPECT_THAT(from(machine.systemctlChanges(), seen),
                ElementsAre("unlock", std::string("stop ") + kUnit, std::string("disable ") + kUnit, "daemon-reload"));
    EXPECT_FALSE(machine.exists(unit));

    seen = machine.systemctlChanges().size();
    const auto purged = machine.run({"dpkg", "-P", "discwright"});
    ASSERT_TRUE(purged.status.success()) << purged.out << purged.err;
    EXPECT_EQ(machine.state(), "");
    EXPECT_THAT(from(machine.systemctlChanges(), seen), IsEmpty());
    EXPECT_FALSE(machine.exists(unit));
    EXPECT_FALSE(machine.exists("/etc/varnel"));
    EXPECT_FALSE(machine.exists("/var/lib/discwright"));
}

TEST_F(PackageTest, APurgeTakesAwayAUnitTheRemoveCouldNotTake) {
    SKIP_WITHOUT_SCRATCH_MACHINE();
    const ScratchMachine machine(work_, deb_, true);
    const std::string unit = std::string("/etc/systemd/system/") + kUnit;
    ASSERT_TRUE(machine.run({"dpkg", "--force-unsafe-io", "-i", deb_}).status.success());
    // The service manager refuses to disable it: the remove goes on, the unit stays.
    const auto removed = machine.run({"dpkg", "-r", "discwright"}, {{"FAKE_SYSTEMCTL_FAIL", "disable"}});
    ASSERT_TRUE(removed.status.success()) << removed.out << removed.err;
    EXPECT_TRUE(machine.exists(unit));
    const std::size_t seen = machine.systemctlChanges().size();
    const auto purged = machine.run({"dpkg", "-P", "discwright"});
    ASSERT_TRUE(purged.status.success()) << purged.out << purged.err;
    EXPECT_FALSE(machine.exists(unit));
    EXPECT_THAT(from(machine.systemctlChanges(), seen), ElementsAre("daemon-reload"));
}

TEST_F(PackageTest, WithoutSystemdTheScriptsSaySoInOneLineAndGoOn) {
    SKIP_WITHOUT_SCRATCH_MACHINE();
    struct Case {
        const char* name;
        const char* fail;  // the stand-in's call that fails, "" for none
        const char* line;
    } cases[] = {
        // systemctl of a machine that did not boot with systemd refuses to reload it.
        {"no service manager", "daemon-reload", "discwright: the emulation drive service was not registered\n"},
        // In a chroot systemctl answers, but no manager runs.
        {"no systemd running", "", "discwright: the emulation drive service was not started: systemd is not running\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchMachine machine(work_ / c.name, deb_, false);
        const std::vector<std::pair<std::string, std::string>> env = {{"FAKE_SYSTEMCTL_FAIL", c.fail}};
        const auto installed = machine.run({"dpkg", "--force-unsafe-io", "-i", deb_}, env);
        ASSERT_TRUE(installed.status.success()) << installed.out << installed.err;
        EXPECT_EQ(machine.state(), "install ok installed");
        const std::string& err = installed.err;
        EXPECT_THAT(err, HasSubstr(c.line));
        EXPECT_EQ(err.find("discwright: "), err.rfind("discwright: ")) << err;  // one line of the scripts
        EXPECT_THAT(machine.systemctlChanges(), Not(Contains(std::string("start ") + kUnit)));
        const auto removed = machine.run({"dpkg", "-r", "discwright"}, env);
        ASSERT_TRUE(removed.status.success()) << removed.out << removed.err;
        EXPECT_EQ(machine.state(), "deinstall ok config-files");
    }
}

// dpkg --root=R --force-script-chrootless on the machine, as an image of another system is made.
TEST_F(PackageTest, AnInstallIntoAnotherRootActsOnThatRootAndTheMachineStaysAsItWas) {
    SKIP_WITHOUT_SCRATCH_MACHINE();
    const ScratchMachine machine(work_, deb_, true);
    const std::string kitKey = KitRegistryName(IDS_REG_KIT_KEY);
    const std::string driveKey = std::string(platform::kDriveTableKey) + "\\E";
    const std::string driveLetter = KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER);
    // The machine's own drive is locked by its own service: the other root's uninstaller must not
    // ask it.
    const LockedDrive machineDrive(machine.runDirectory() / "varnel" / "events", machine.systemctlLogFile());
    const std::string before = machine.digest();
    // Nothing of the machine: no file, no service manager, no event.
    const auto machineAsItWas = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(machine.digest(), before);
        EXPECT_EQ(machine.systemctlLog(), "");
        EXPECT_EQ(machineDrive.requests(), 0);
        EXPECT_THAT(machine.changes(), IsEmpty());
    };
    struct Case {
        const char* name;
        bool drive;  // a drive letter and a drive table entry were set while the kit was installed
    } cases[] = {{"drive", true}, {"alone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = machine.share() / c.name;
        for (const char* sub : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "etc/systemd/system"})
            fs::create_directories(root / sub);
        kit_test::writeFile(root / "var/lib/dpkg/status", "");
        kit_test::writeFile(root / "etc/group", "");
        platform::SettingsStore store({(root / "etc/varnel/registry").string(), (root / "user").string()}, true);
        if (c.drive) {
            ASSERT_TRUE(store.writeString(platform::Hive::Machine, kitKey, driveLetter, "E"));
            ASSERT_TRUE(store.writeString(platform::Hive::Machine, driveKey, "MountPoint", "/mnt/e"));
        }
        const auto value = [&](unsigned nameId) {
            std::string text;
            // A value that is not there reads as empty, which the test compares.
            platform::ignoreStatus(store.readString(platform::Hive::Machine, kitKey, KitRegistryName(nameId), text));
            return text;
        };
        const auto dpkg = [&](std::vector<std::string> args) {
            for (const char* option :
                 {"--log=/dev/null", "--force-unsafe-io", "--force-depends", "--force-script-chrootless"})
                args.insert(args.begin(), option);
            args.insert(args.begin(), {"dpkg", "--root=" + root.string()});
            return machine.run(args);
        };
        const fs::path unit = root / "etc/systemd/system" / kUnit;
        const fs::path link = root / "etc/systemd/system/multi-user.target.wants" / kUnit;

        const auto installed = dpkg({"-i", deb_});
        ASSERT_TRUE(installed.status.success()) << installed.out << installed.err;
        EXPECT_EQ(machine.state(root.string()), "install ok installed");
        // The record is that system's, its paths as that system sees them.
        EXPECT_EQ(value(IDS_REG_INSTALL_PATH), KIT_PACKAGE_PREFIX);
        EXPECT_EQ(value(IDS_REG_VERSION), KIT_VERSION);
        EXPECT_THAT(kit_test::readFile(unit),
                    HasSubstr(std::string("ExecStart=\"") + KIT_PACKAGE_PREFIX + "/bin/Volsentry\" \"-Service\"\n"));
        std::error_code noLink;
        EXPECT_EQ(fs::read_symlink(link, noLink), fs::path("..") / kUnit);
        EXPECT_THAT(kit_test::readFile(root / "etc/group"), HasSubstr("varnel:"));
        EXPECT_THAT(installed.err, HasSubstr("discwright: the emulation drive service was not started: " +
                                             root.string() + " is another root\n"));
        machineAsItWas("install");

        const auto removed = dpkg({"-r", "discwright"});
        ASSERT_TRUE(removed.status.success()) << removed.out << removed.err;
        EXPECT_EQ(machine.state(root.string()), "deinstall ok config-files");
        EXPECT_FALSE(fs::exists(unit));
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_EQ(value(IDS_REG_INSTALL_PATH), KIT_PACKAGE_PREFIX);
        machineAsItWas("remove");

        const auto purged = dpkg({"-P", "discwright"});
        ASSERT_TRUE(purged.status.success()) << purged.out << purged.err;
        EXPECT_EQ(machine.state(root.string()), "");
        EXPECT_EQ(value(IDS_REG_INSTALL_PATH), "");
        EXPECT_EQ(value(IDS_REG_VERSION), "");
        EXPECT_FALSE(fs::exists(root / "var/lib/discwright"));
        if (c.drive) {
            std::string text;
            EXPECT_EQ(store.readString(platform::Hive::Machine, kitKey, driveLetter, text), platform::StatusCode::Ok);
            EXPECT_EQ(text, "E");
            EXPECT_EQ(store.readString(platform::Hive::Machine, driveKey, "MountPoint", text),
                      platform::StatusCode::Ok);
            EXPECT_EQ(text, "/mnt/e");
        } else {
            EXPECT_FALSE(fs::exists(root / "etc/varnel"));
        }
        machineAsItWas("purge");
    }
}

// The README's text with the indentation of its code blocks taken away.
std::string readmeText() {
    std::string text;
    for (const std::string& line : kit_test::lines(kit_test::readFile(std::string(KIT_SOURCE_DIR) + "/README.md"))) {
        const std::size_t first = line.find_first_not_of(' ');
        text += (first == std::string::npos ? std::string() : line.substr(first)) + "\n";
    }
    return text;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Each command the README gives from the package to a working drive, run as it stands on a
// scratch copy of this machine: as root where it says sudo, else as a new user in a login shell.
// Not run here: the mount of the partition and udevadm (no FAT partition, and the machine's udev
// must not be reached), and SetDVDRoot, which needs the mounted drive.
TEST_F(PackageTest, TheReadmesCommandsTakeANewUserFromThePackageToAWorkingDrive) {
    SKIP_WITHOUT_SCRATCH_MACHINE();
    const ScratchMachine machine(work_, deb_, true);
    const std::string readme = readmeText();
    // A command of a code block (a line of its own) or of the text (in backquotes).
    const auto given = [&](const std::string& command) {
        EXPECT_TRUE(readme.find(command + "\n") != std::string::npos ||
                    readme.find("`" + command + "`") != std::string::npos)
            << "the README does not give " << command;
        return command;
    };
    const auto asRoot = [&](const std::string& command) {
        return machine.shell(command, {{"APT_CONFIG", (machine.share() / "apt.conf").string()}});
    };
    // The environment a login keeps: the stand-in's log, a sanitizer build's options.
    std::string kept = "FAKE_SYSTEMCTL_LOG";
    for (const char* name : ScratchMachine::kSanitizerVariables) kept += std::string(",") + name;
    const auto asUser = [&](const std::string& command) {
        return machine.run({"runuser", "-l", "-w", kept, "kituser", "-c", command});
    };
    const std::string share = machine.share().string();
    // The user's runs log into the share directory too.
    for (fs::path dir = work_; dir != fs::path(scratch_->path()).parent_path(); dir = dir.parent_path())
        fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(machine.share(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    for (const char* log : {"systemctl.log", "xdg-open.log"}) {
        kit_test::writeFile(machine.share() / log, "");
        fs::permissions(machine.share() / log,
                        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    }

    // A new user; stand-ins for what the copy lacks or what would reach out of it: sudo (root
    // needs no password), the desktop's viewer, udev's rules directory, and the network (apt
    // takes the package's dependencies, which the machine has, and leaves its recommendations).
    kit_test::writeFile(machine.share() / "apt.conf",
                        "APT::Install-Recommends \"false\";\nAPT::Get::Assume-Yes \"true\";\n");
    kit_test::writeFile(machine.share() / "sudo", "#!/bin/sh\nexec \"$@\"\n");
    kit_test::writeFile(machine.share() / "xdg-open", "#!/bin/sh\necho \"$@\" >>" + share + "/xdg-open.log\n");
    fs::create_directories(machine.share() / "src/build/release");
    fs::copy_file(deb_, machine.share() / "src/build/release" / fs::path(deb_).filename());
    fs::copy_file(kit_test::besideSelf("drive_event_stand_in"), machine.share() / "drive_event_stand_in");
    const auto prepared = machine.shell(R"(useradd -m -s /bin/bash kituser && mkdir -p /etc/udev/rules.d &&
        install -m 0755 "$SHARE/xdg-open" /usr/local/bin/xdg-open &&
        { command -v sudo >/dev/null || install -m 0755 "$SHARE/sudo" /usr/local/sbin/sudo; })",
                                        {{"SHARE", share}});
    ASSERT_TRUE(prepared.status.success()) << prepared.err;

    const auto installed = asRoot("cd " + share + "/src && " +
                                  given(std::string("sudo apt install ./build/release/discwright_") + KIT_VERSION +
                                        "_amd64.deb      # or: sudo dpkg -i ..."));
    ASSERT_TRUE(installed.status.success()) << installed.out << installed.err;
    EXPECT_EQ(machine.state(), "install ok installed");
    EXPECT_THAT(machine.systemctlChanges(), Contains(std::string("start ") + kUnit));

    // The user flushes the drive, as the emulator control client's image selection does, through
    // the service's events (held here by a stand-in of the service, as root).
    const auto flush = [&](int waits) {
        return machine.shell(R"("$SHARE/drive_event_stand_in" >"$SHARE/watcher.log" 2>&1 & watcher=$!
            i=0; until grep -q watching "$SHARE/watcher.log" || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done
            runuser -l -w "$KEPT" kituser -c Syncvol
            i=0; until grep -q 'flush requested' "$SHARE/watcher.log" || [ $i -ge $WAITS ]; do sleep 0.1; i=$((i+1)); done
            kill $watcher; wait $watcher; cat "$SHARE/watcher.log")",
                             {{"SHARE", share}, {"WAITS", std::to_string(waits)}, {"KEPT", kept}});
    };
    // Not in the kit group: the flush tool cannot reach the service's event at all.
    const auto outsider = flush(0);
    EXPECT_THAT(outsider.out, HasSubstr("Syncvol: Failed to get event\n"));
    EXPECT_THAT(outsider.out, Not(HasSubstr("flush requested")));

    const auto joined = asRoot(replaced(given("sudo usermod -aG varnel USER"), "USER", "kituser"));
    ASSERT_TRUE(joined.status.success()) << joined.err;
    // Logged in again: in the kit group, the kit's programs on its PATH.
    EXPECT_THAT(asUser("id -nG").out, HasSubstr("varnel"));
    EXPECT_EQ(asUser("command -v Flayd").out, std::string(KIT_PACKAGE_PREFIX) + "/bin/Flayd\n");
    const auto member = flush(600);
    EXPECT_THAT(member.out, HasSubstr("flush requested\n"));
    EXPECT_THAT(member.out, Not(HasSubstr("Failed")));

    // The drive's entry in the machine hive, as the drive table reads it.
    const std::string entry = given(
        "sudo tee -a /etc/varnel/registry/hive.reg >/dev/null <<'EOF'\n\n[Platform\\Drives\\E]\n"
        "\"MountPoint\"=sz:\"/mnt/emulation\"\n\"RawSource\"=sz:\"/dev/disk/by-uuid/1234-ABCD\"\n"
        "\"Backend\"=sz:\"fat\"\nEOF");
    ASSERT_TRUE(asRoot(entry).status.success());
    const fs::path copy = work_ / "hive-copy";
    kit_test::writeFile(copy / "machine" / "hive.reg", machine.read("/etc/varnel/registry/hive.reg"));
    fs::permissions(copy / "machine", fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const platform::SettingsStore hive({(copy / "machine").string(), (copy / "user").string()}, true);
    const std::optional<platform::DriveEntry> e = platform::DriveTable::load(hive).find('E');
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->mountPoint, "/mnt/emulation");
    EXPECT_EQ(e->rawSource, "/dev/disk/by-uuid/1234-ABCD");
    EXPECT_EQ(e->backend, platform::VolumeBackend::Fat);
    std::string installPath;
    EXPECT_EQ(hive.readString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                              KitRegistryName(IDS_REG_INSTALL_PATH), installPath),
              platform::StatusCode::Ok);

    EXPECT_TRUE(asRoot(given("sudo mkdir -p /mnt/emulation")).status.success());
    EXPECT_TRUE(machine.exists("/mnt/emulation"));
    given("sudo mount -o gid=varnel,umask=0002 /dev/disk/by-uuid/1234-ABCD /mnt/emulation");
    EXPECT_TRUE(asRoot(given("sudo cp /opt/discwright/share/varnel/60-emulation-drive.rules /etc/udev/rules.d/"))
                    .status.success());
    EXPECT_THAT(machine.read("/etc/udev/rules.d/60-emulation-drive.rules"), HasSubstr("GROUP=\"varnel\""));
    given("sudo udevadm control --reload && sudo udevadm trigger");
    // Nothing is mounted at the drive's mount point here: the settings tool refuses the letter.
    const auto letter = asRoot(given("sudo /opt/discwright/bin/SetDVDDriveLetter E"));
    EXPECT_EQ(letter.err, "The PC-mounted DVD drive \"E:\"  should reference a fixed-drive.\n");
    given("SetDVDRoot Games/G1");

    std::size_t seen = machine.systemctlChanges().size();
    EXPECT_TRUE(asRoot(given("sudo systemctl start emulation-drive")).status.success());
    EXPECT_TRUE(asUser(given("systemctl status emulation-drive")).status.success());
    EXPECT_THAT(from(machine.systemctlChanges(), seen), ElementsAre("start emulation-drive", "status emulation-drive"));

    EXPECT_TRUE(asUser(given("Flayd -help")).status.success());
    EXPECT_EQ(kit_test::readFile(machine.share() / "xdg-open.log"),
              std::string(KIT_PACKAGE_PREFIX) + "/share/help/Flayd.html\n");
    EXPECT_TRUE(machine.exists(std::string(KIT_PACKAGE_PREFIX) + "/share/help/Flayd.html"));

    seen = machine.systemctlChanges().size();
    EXPECT_TRUE(asRoot(given("sudo apt remove discwright")).status.success());
    EXPECT_EQ(machine.state(), "deinstall ok config-files");
    EXPECT_TRUE(asRoot(given("sudo apt purge discwright")).status.success());
    EXPECT_EQ(machine.state(), "");
    EXPECT_THAT(from(machine.systemctlChanges(), seen), Contains(std::string("stop ") + kUnit));
    // The drive's entry is the user's: the purge keeps it, and the hive with it.
    EXPECT_THAT(machine.read("/etc/varnel/registry/hive.reg"), HasSubstr("[Platform\\Drives\\E]\n"));
}

}  // namespace
