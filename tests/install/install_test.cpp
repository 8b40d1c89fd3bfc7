// The kit installed with `cmake --install` into a scratch prefix: what lands there, and the
// programs run from there, away from the build tree.

#include "platform/module/version_record.h"
#include "platform/process/process.h"
#include "platform/service/service_registration.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Whether the file is an ELF program or shared object (not an object file, not anything else).
bool isLoadableElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[18] = {};
    // A file shorter than 18 bytes fails the read and counts as not ELF.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return false;
    // Byte 5 is the ELF data encoding, where 2 means big-endian, and bytes 16 and 17 hold the file
    // type in that byte order; for example, 0x03 0x00 in a little-endian file gives type 3.
    const unsigned type = header[5] == 2 ? header[16] << 8 | header[17] : header[17] << 8 | header[16];
    return type == 2 || type == 3;  // ET_EXEC, ET_DYN
}

// The entries of the file's RUNPATH and RPATH, as readelf shows them; an entry "<readelf failed>"
// when it cannot be read.
std::vector<std::string> searchPathEntries(const fs::path& file) {
    platform::ProcessOptions options;
    options.searchPath = true;
    platform::CapturedRun run;
    // A failed run yields one entry that is neither absolute nor $ORIGIN-based, so the file is
    // reported instead of passing unchecked.
    if (!platform::runAndCapture({"readelf", "-d", "-W", file.string()}, run, options) || !run.status.success()) {
        return {"<readelf failed>"};
    }
    std::vector<std::string> entries;
    for (const std::string& line : kit_test::lines(run.out)) {
        for (const char* label : {"Library runpath: [", "Library rpath: ["}) {
            const auto at = line.find(label);
            if (at == std::string::npos) continue;
            const auto begin = at + std::string(label).size();
            // The list runs from just after the label to the last ']' on the line.
            const std::string list = line.substr(begin, line.rfind(']') - begin);
            std::size_t from = 0;
            // Splits on every colon and keeps empty pieces: "a::b" gives "a", "", "b", and a
            // trailing colon gives a final empty entry.
            for (;;) {
                const auto colon = list.find(':', from);
                entries.push_back(list.substr(from, colon - from));
                if (colon == std::string::npos) break;
                from = colon + 1;
            }
        }
    }
    return entries;
}

// The loader takes an empty entry for the current directory, and a relative one relative to it.
bool searchesOnlyFixedPlaces(const std::string& entry) {
    // $ORIGIN counts only as a whole entry or when followed by '/': "$ORIGIN/../lib" passes, while
    // "$ORIGINX" fails.
    if (entry.rfind("$ORIGIN", 0) == 0) return entry.size() == 7 || entry[7] == '/';
    if (entry.rfind("${ORIGIN}", 0) == 0) return entry.size() == 9 || entry[9] == '/';
    // An empty entry fails here, as does any relative path, since neither starts with '/'.
    return !entry.empty() && entry[0] == '/';
}

// Every ELF program and shared object below `top` whose library search path names the current
// directory, or a place relative to it, shown with its search path.
std::vector<std::string> filesSearchingTheCurrentDirectory(const fs::path& top, int& looked) {
    std::vector<std::string> found;
    std::error_code ec;
    // A walk error ends the loop through ec without throwing; the caller's looked count then falls
    // short and its check reports it.
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The package test's staging and unpacking are left out: made while the tests run, their
        // files may be half written (they are copies of the install checked here).
        if (it->is_directory() && it->path().filename() == "package-test") {
            it.disable_recursion_pending();
            continue;
        }
        // Symlinks are skipped so each real file is read once, and only ET_EXEC and ET_DYN files
        // count toward looked.
        if (!it->is_regular_file() || it->is_symlink() || !isLoadableElf(it->path())) continue;
        ++looked;
        bool searchesHere = false;
        std::string entries;  // quoted, so that an empty one shows
        for (const std::string& entry : searchPathEntries(it->path())) {
            // Once one entry is not fixed the file is reported, but the loop goes on so that every
            // entry shows in the message.
            searchesHere = searchesHere || !searchesOnlyFixedPlaces(entry);
            // Entries are quoted and joined with ':', for example "$ORIGIN/../lib":"" for a list
            // that ends in an empty entry.
            entries += (entries.empty() ? "\"" : ":\"") + entry + "\"";
        }
        if (searchesHere) found.push_back(fs::relative(it->path(), top).string() + " " + entries);
    }
    return found;
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    // A missing directory gives an empty set, since the error goes to ec and the loop runs zero
    // times.
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
    return names;
}

const std::vector<std::string> kPrograms = {
    "Flayd",     "FlaydGUI", "Volsentry", "Pinvol", "Unpinvol",   "Syncvol", "RestoreQXW", "Filesink", "Textsink",
    "Flashpush", "Kiprel",   "Headpoke",  "Setup",  "KvxInstall", "Hivekit", "Zephlor",    "usb2ykwd"};
const std::vector<std::string> kHivekitNames = {"GetDVDRoot",        "SetDVDRoot",        "GetDVDDriveLetter",
                                                "SetDVDDriveLetter", "GetHostName",       "SetHostName",
                                                "GetInstallPath",    "GetInstallVersion", "GetMakeBxePath",
                                                "GetAppLoaderPath",  "GetTapPath",        "GetKvxYkw2CommPath"};
const std::vector<std::string> kLibraries = {"libVXQ.so",       "libForgekit.so",        "libTocforge.so",
                                             "libImgforge.so",  "libTovekController.so", "libZephlor.so",
                                             "libKvxCustom.so", "libKvxUninstCustom.so"};

class InstallTest : public ::testing::Test {
protected:
    // Runs cmake --install once for the whole suite into a scratch prefix; every test reads that
    // one install and works in its own directory.
    static void SetUpTestSuite() {
        scratch_.emplace("kit-install");
        platform::CapturedRun run;
        ASSERT_TRUE(
            platform::runAndCapture({KIT_CMAKE, "--install", KIT_BUILD_DIR, "--prefix", prefix().string()}, run));
        ASSERT_TRUE(run.status.success()) << run.out << run.err;
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    void SetUp() override {
        // Each test stops here when the install left no bin directory.
        ASSERT_TRUE(fs::is_directory(prefix() / "bin"));
        // Each test gets its own directory, named after the test, holding its registry hives and
        // temporary directory.
        work_ = scratch_->file(::testing::UnitTest::GetInstance()->current_test_info()->name());
        kit_test::makeDirectories(work_ / "registry" / "machine");
        kit_test::makeDirectories(work_ / "registry" / "user");
        fs::create_directories(work_ / "tmp");
    }

    static fs::path prefix() { return scratch_->file("prefix"); }
    static std::string bin(const std::string& name) { return (prefix() / "bin" / name).string(); }

    // Runs an installed program in the test's own directory, on the test's own settings.
    platform::CapturedRun run(const std::vector<std::string>& argv,
                              std::vector<std::pair<std::string, std::string>> environment = {}) const {
        platform::ProcessOptions options;
        options.workingDirectory = work_.string();
        // Points the program at the test's registry root and temporary directory; the caller's
        // extra variables are appended after these two.
        options.environment = {{"VARNEL_REGISTRY_ROOT", (work_ / "registry").string()},
                               {"TMPDIR", (work_ / "tmp").string()}};
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        platform::CapturedRun result;
        EXPECT_TRUE(platform::runAndCapture(argv, result, options)) << argv[0];
        return result;
    }
    platform::SettingsStore store() const {
        // Opens the same machine and user hives that run hands to installed programs through
        // VARNEL_REGISTRY_ROOT.
        return platform::SettingsStore(
            {(work_ / "registry" / "machine").string(), (work_ / "registry" / "user").string()}, true);
    }

    static inline std::optional<kit_test::ScratchDir> scratch_;
    fs::path work_;
};

TEST_F(InstallTest, EveryDeliverableAndNothingElse) {
    std::set<std::string> expectedBin(kPrograms.begin(), kPrograms.end());
    expectedBin.insert(kHivekitNames.begin(), kHivekitNames.end());
    // The sets must match exactly, so an extra file in the install fails the test just as a
    // missing one does.
    EXPECT_EQ(namesIn(prefix() / "bin"), expectedBin);
    EXPECT_EQ(namesIn(prefix() / "lib"), std::set<std::string>(kLibraries.begin(), kLibraries.end()));
    EXPECT_EQ(namesIn(prefix() / "share" / "help"), std::set<std::string>{"Flayd.html"});
    EXPECT_EQ(namesIn(prefix() / "share" / "varnel"),
              (std::set<std::string>{"emulation-drive.service", "60-emulation-drive.rules"}));
    for (const std::string& name : kHivekitNames) {
        EXPECT_TRUE(fs::is_symlink(prefix() / "bin" / name)) << name;
        // Each settings command must be a link whose target is the bare relative name Hivekit, so
        // it resolves inside bin wherever the prefix lies.
        EXPECT_EQ(fs::read_symlink(prefix() / "bin" / name), "Hivekit") << name;
    }
    EXPECT_THAT(kit_test::readFile(prefix() / "share" / "varnel" / "60-emulation-drive.rules"),
                HasSubstr("SUBSYSTEM==\"block\", ENV{ID_FS_UUID}==\"1234-ABCD\", GROUP=\"varnel\", MODE=\"0640\"\n"));
}

TEST_F(InstallTest, EveryProgramAndLibraryCarriesAVersionRecord) {
    const struct {
        const char* dir;
        const std::vector<std::string>& names;
        std::uint32_t fileType;
    } groups[] = {{"bin", kPrograms, 1}, {"lib", kLibraries, 2}};
    for (const auto& group : groups) {
        for (const std::string& name : group.names) {
            SCOPED_TRACE(name);
            const auto read = platform::readVersionRecordFromFile((prefix() / group.dir / name).string());
            ASSERT_TRUE(read) << read.status();
            const platform::VersionRecord& record = *read;
            EXPECT_EQ(record.fixed.fileType, group.fileType);
            // Each of these string fields must be present and non-empty in the record.
            for (const char* field : {"FileDescription", "FileVersion", "InternalName", "OriginalFilename",
                                      "ProductName", "ProductVersion"}) {
                EXPECT_FALSE(record.get(field).empty()) << field;
            }
        }
    }
}

// No program or library of the kit, built or installed, looks for libraries in the current
// directory: a library placed there would be loaded and run by any kit program started there.
TEST_F(InstallTest, NoProgramOrLibrarySearchesTheCurrentDirectoryForLibraries) {
    // Both the install prefix and the build tree are walked.
    for (const fs::path& top : {prefix(), fs::path(KIT_BUILD_DIR)}) {
        SCOPED_TRACE(top.string());
        int looked = 0;
        EXPECT_THAT(filesSearchingTheCurrentDirectory(top, looked), ::testing::IsEmpty());
        // looked must reach at least the number of known programs and libraries, so a walk that
        // found nothing or stopped early cannot pass with an empty list.
        EXPECT_GE(looked, static_cast<int>(kPrograms.size() + kLibraries.size()));
    }
}

TEST_F(InstallTest, AProgramStartedBesideAForeignLibraryDoesNotLoadIt) {
    // Not libraries at all: a loader that looked here would fail to start the program.
    for (const char* name : {"libgcc_s.so.1", "libstdc++.so.6", "libc.so.6", "libVXQ.so"}) {
        // Files named like the C runtime, the C++ runtime and a kit library are placed in the
        // working directory from which Flayd is started.
        kit_test::writeFile(work_ / name, "not a library\n");
    }
    for (const std::string& program : {bin("Flayd"), std::string(KIT_BUILD_DIR) + "/bin/Flayd"}) {
        SCOPED_TRACE(program);
        // Runs with work_ as the working directory, where the fake libraries lie.
        const auto result = run({program, "-?"});
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("error while loading shared libraries")));
        // Help text naming -new shows that the program really started; the error stream is printed
        // on failure to show why.
        EXPECT_THAT(result.out, HasSubstr("-new")) << result.err;
    }
}

TEST_F(InstallTest, FlaydLoadsTheInstalledLayoutLibrary) {
    fs::create_directories(work_ / "dvdroot" / "Movies");
    // A file under Movies gives the new layout a user file entry to look for.
    std::ofstream(work_ / "dvdroot" / "Movies" / "intro.thp") << "frames";
    const std::string layout = (work_ / "game.vxq").string();
    const auto result = run({bin("Flayd"), "-nologo", "-new", layout, "-DvdRoot=" + (work_ / "dvdroot").string()});
    ASSERT_TRUE(result.status.success()) << result.status.code << "\n" << result.out << result.err;
    const std::string text = kit_test::readFile(layout);
    EXPECT_THAT(text, HasSubstr("[UserFiles]"));
    // The layout writes paths with backslash separators, so the file appears as Movies\intro.thp.
    EXPECT_THAT(text, HasSubstr("Movies\\intro.thp,"));
}

TEST_F(InstallTest, HivekitCommandsRunUnderTheirInstalledNames) {
    // SetHostName and GetHostName are links to Hivekit; each must act by the name it was started
    // under, and the value must come back through the test's registry without a trailing newline.
    const auto set = run({bin("SetHostName"), "devkit-7"});
    EXPECT_TRUE(set.status.success()) << set.err;
    const auto get = run({bin("GetHostName")});
    EXPECT_TRUE(get.status.success()) << get.err;
    EXPECT_EQ(get.out, "devkit-7");
}

TEST_F(InstallTest, VolsentryRegistersTheUnitOfTheInstalledTemplate) {
    const fs::path units = work_ / "units";
    fs::create_directories(units);
    const std::string log = (work_ / "systemctl.log").string();
    platform::SettingsStore settings = store();
    ASSERT_TRUE(settings.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "SystemctlPath",
                                     kit_test::besideSelf("fake_systemctl")));
    ASSERT_TRUE(
        settings.writeString(platform::Hive::Machine, platform::kServiceSettingsKey, "UnitDirectory", units.string()));

    const auto result = run({bin("Volsentry"), "-RegServer"}, {{"FAKE_SYSTEMCTL_LOG", log}});
    ASSERT_TRUE(result.status.success()) << result.status.code << " " << result.err;
    // The fake systemctl logs each call to the file named by FAKE_SYSTEMCTL_LOG, one per line; the
    // check requires exactly these two calls, the reload first.
    EXPECT_THAT(kit_test::lines(kit_test::readFile(log)),
                ElementsAre("daemon-reload", "enable emulation-drive.service"));

    const std::string unit = kit_test::readFile(units / "emulation-drive.service");
    EXPECT_THAT(unit, HasSubstr("ExecStart=\"" + bin("Volsentry") + "\" \"-Service\"\n"));
    // The written unit must equal the installed template byte for byte, and that template's
    // ExecStart names the installed Volsentry.
    EXPECT_EQ(unit, kit_test::readFile(prefix() / "share" / "varnel" / "emulation-drive.service"));
}

}  // namespace
