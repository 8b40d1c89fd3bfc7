// The kit's Debian package: made by CPack from this build, unpacked with dpkg-deb into a scratch
// directory, every deliverable found there checked, and programs run from there (the version
// tool on a real X server); checked by lintian; and installed, removed and purged by dpkg in a
// scratch root, its maintainer scripts run outside a chroot on the test's own settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Zephlor/str_array.h"
#include "Zephlor/version_tool.h"
#include "common/kit_registry_names.h"
#include "platform/drives/drive_table.h"
#include "platform/module/version_record.h"
#include "platform/process/process.h"
#include "platform/service/service_registration.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/x_display.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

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
        fs::create_directories(work_ / "registry" / "machine");
        fs::permissions(work_ / "registry" / "machine", fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        fs::create_directories(work_ / "registry" / "user");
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

// dpkg on a root of the test's own: its database there, and the maintainer scripts run outside a
// chroot with DPKG_ROOT naming the root, the kit's programs on the test's own hives and events,
// and a stand-in for systemctl.
class ScratchRoot {
public:
    explicit ScratchRoot(const fs::path& dir) : dir_(dir) {
        for (const char* sub :
             {"root/var/lib/dpkg/updates", "root/var/lib/dpkg/info", "registry/user", "events", "units"})
            fs::create_directories(dir_ / sub);
        fs::create_directories(dir_ / "registry" / "machine");
        fs::permissions(dir_ / "registry" / "machine", fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        kit_test::writeFile(dir_ / "root/var/lib/dpkg/status", "");
        kit_test::writeFile(dir_ / "root/etc/group", "");
    }

    // The service registered through the stand-in, its unit written into the test's directory.
    platform::Status useStandInSystemctl() const {
        platform::SettingsStore s = store();
        platform::Status written = s.writeString(platform::Hive::Machine, platform::kServiceSettingsKey,
                                                 "SystemctlPath", kit_test::besideSelf("fake_systemctl"));
        if (written)
            written = s.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "UnitDirectory",
                                    (dir_ / "units").string());
        return written;
    }

    fs::path root() const { return dir_ / "root"; }
    fs::path machineHive() const { return dir_ / "registry" / "machine"; }
    fs::path unit() const { return dir_ / "units" / "emulation-drive.service"; }
    std::string systemctlLog() const { return kit_test::readFile(dir_ / "systemctl.log"); }
    platform::SettingsStore store() const {
        return platform::SettingsStore({machineHive().string(), (dir_ / "registry" / "user").string()}, true);
    }
    std::string kitValue(unsigned nameId) const {
        std::string value;
        // A value that is not there reads as empty, which the tests compare.
        platform::ignoreStatus(store().readString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                  KitRegistryName(nameId), value));
        return value;
    }

    platform::CapturedRun dpkg(std::vector<std::string> args) const {
        const std::vector<std::string> common = {"dpkg",
                                                 "--root=" + root().string(),
                                                 "--force-script-chrootless",
                                                 "--force-depends",
                                                 "--force-not-root",
                                                 "--force-unsafe-io",
                                                 "--log=/dev/null"};
        args.insert(args.begin(), common.begin(), common.end());
        platform::ProcessOptions options;
        options.searchPath = true;
        options.environment = {{"VARNEL_REGISTRY_ROOT", (dir_ / "registry").string()},
                               {"VARNEL_EVENTS_DIR", (dir_ / "events").string()},
                               {"FAKE_SYSTEMCTL_LOG", (dir_ / "systemctl.log").string()},
                               {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}};
        return runTool(args, options);
    }
    // dpkg's state of the package ("install ok installed", ...); empty when dpkg knows it no more.
    std::string state() const {
        platform::CapturedRun run;
        platform::ProcessOptions options;
        options.searchPath = true;
        if (!platform::runAndCapture(
                {"dpkg-query", "--admindir=" + (root() / "var/lib/dpkg").string(), "-W", "-f=${Status}", "discwright"},
                run, options) ||
            !run.status.success())
            return "";
        return run.out;
    }

private:
    fs::path dir_;
};

TEST_F(PackageTest, RemoveKeepsTheHiveAndPurgeTakesTheInstallationRecordAway) {
    const std::string kitKey = KitRegistryName(IDS_REG_KIT_KEY);
    const std::string driveKey = std::string(platform::kDriveTableKey) + "\\E";
    const std::string driveLetter = KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER);
    struct Case {
        const char* name;
        bool drive;  // a drive letter and a drive table entry were set while the kit was installed
    } cases[] = {{"drive", true}, {"alone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchRoot scratch(work_ / c.name);
        ASSERT_TRUE(scratch.useStandInSystemctl());
        platform::SettingsStore store = scratch.store();
        if (c.drive) {
            ASSERT_TRUE(store.writeString(platform::Hive::Machine, kitKey, driveLetter, "E"));
            ASSERT_TRUE(store.writeString(platform::Hive::Machine, driveKey, "MountPoint", "/mnt/e"));
        }
        const fs::path prefix = scratch.root() / fs::path(KIT_PACKAGE_PREFIX).relative_path();
        const fs::path kept = scratch.root() / "var/lib/discwright/KvxInstall";

        const auto installed = scratch.dpkg({"--install", deb_});
        ASSERT_TRUE(installed.status.success()) << installed.out << installed.err;
        EXPECT_EQ(scratch.state(), "install ok installed");
        EXPECT_EQ(scratch.kitValue(IDS_REG_INSTALL_PATH), prefix.string());
        EXPECT_EQ(scratch.kitValue(IDS_REG_VERSION), KIT_VERSION);
        EXPECT_NE(fs::status(kept).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_THAT(kit_test::readFile(scratch.root() / "etc/group"), HasSubstr("varnel:"));
        EXPECT_TRUE(fs::exists(scratch.unit()));

        const auto removed = scratch.dpkg({"--remove", "discwright"});
        ASSERT_TRUE(removed.status.success()) << removed.out << removed.err;
        // What is left for a purge to find.
        EXPECT_EQ(scratch.state(), "deinstall ok config-files");
        EXPECT_FALSE(fs::exists(prefix / "bin" / "KvxInstall"));
        EXPECT_FALSE(fs::exists(scratch.unit()));
        EXPECT_THAT(kit_test::lines(scratch.systemctlLog()), Contains("disable emulation-drive.service"));
        EXPECT_EQ(scratch.kitValue(IDS_REG_INSTALL_PATH), prefix.string());
        EXPECT_EQ(scratch.kitValue(IDS_REG_VERSION), KIT_VERSION);
        EXPECT_TRUE(fs::exists(kept));

        // The stand-in's settings are the test's own: without the drive nothing but the record is
        // left in the hive.
        ASSERT_TRUE(store.deleteKey(platform::Hive::Machine, platform::kServiceSettingsKey));
        const auto purged = scratch.dpkg({"--purge", "discwright"});
        ASSERT_TRUE(purged.status.success()) << purged.out << purged.err;
        EXPECT_EQ(scratch.state(), "");
        EXPECT_EQ(scratch.kitValue(IDS_REG_INSTALL_PATH), "");
        EXPECT_EQ(scratch.kitValue(IDS_REG_VERSION), "");
        EXPECT_FALSE(fs::exists(kept.parent_path()));
        if (c.drive) {
            std::string value;
            EXPECT_EQ(store.readString(platform::Hive::Machine, kitKey, driveLetter, value), platform::StatusCode::Ok);
            EXPECT_EQ(value, "E");
            EXPECT_EQ(store.readString(platform::Hive::Machine, driveKey, "MountPoint", value),
                      platform::StatusCode::Ok);
            EXPECT_EQ(value, "/mnt/e");
        } else {
            // The hive's file, its lock files and its directory.
            EXPECT_FALSE(fs::exists(scratch.machineHive()));
        }
    }
}

}  // namespace
