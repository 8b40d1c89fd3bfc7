// The settings tool run as a process under its command names, on a settings store of its own.

#include "settings/hivekit.h"
#include "platform/drives/fixed_drive.h"

#include "platform/drives/drive_table.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/mount_table_file.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace hivekit;

namespace fs = std::filesystem;

namespace {

// The key holding the tool's own values ('K' in Value). The trailing backslash lets expected
// messages append a value name directly, as IDS_MSG_SET_FAILED and IDS_MSG_GET_FAILED print it.
const std::string kKitKey = "Software\\Varnel\\Discwright\\";
// The companion tools' key ('T' in Value), which holds the stored paths and dates that the tool
// path commands choose between.
const std::string kToolsKey = "Software\\Varnel\\Pellwin Development Kit Integration\\";

// One stored value: hive 'M' (machine) or 'U' (user), key 'K' (kit key) or 'T' (companion tools).
struct Value {
    // 'M' selects platform::Hive::Machine; any other character selects the user hive, both when
    // writing in PrepareStore and when reading in StoreContents.
    char hive;
    // 'K' selects kKitKey; any other character selects kToolsKey.
    char key;
    std::string name;
    std::string data;
    // The defaulted comparison checks all four fields. Vectors of Value therefore compare equal
    // only when they have the same values in the same order.
    bool operator==(const Value&) const = default;
};

// Used by gtest to print a Value in failure messages, and by the ASSERT in PrepareStore. For
// example, {'U','K',"HostName","devkit"} prints as U:K:HostName=devkit.
std::ostream& operator<<(std::ostream& out, const Value& v) {
    return out << v.hive << ':' << v.key << ':' << v.name << '=' << v.data;
}

// One run of the tool and what it must leave behind. Many cases below fill these fields by
// position, as far as brokenUserHive (a trailing true) or tooLargeHive (false, 'U'). Inserting or
// reordering fields before the last one would silently change those cases, and designated
// initializers must name the fields in this order.
struct Case {
    std::string name;  // the name the program is started under
    std::vector<std::string> args = {};
    std::vector<Value> before = {};
    // The exact standard output; a value the tool prints has no line end, so "Games\\Mine" is
    // compared as is.
    std::string out = {};
    std::string err = {};
    std::vector<Value> after = {};               // every value of both keys in both hives, in this order
    std::vector<std::string> madeOnDriveE = {};  // directories that must exist afterwards
    bool brokenUserHive = false;                 // the user hive cannot be written
    char tooLargeHive = 0;                       // 'M' or 'U': that hive's file is padded past its bound
    bool fMounted = false;                       // the mount table shows drive F's FAT volume mounted
    unsigned userHiveMode = 0;  // not 0: the user hive's directory gets this mode, its file stays as it was
    char openLock = 0;          // 'M' or 'U': that hive's writers' lock file is readable by everyone
    std::vector<std::string> madeOnDriveF = {};  // directories that must exist afterwards on drive F
};

// The first line of IDS_MSG_GET_FAILED. Cases append the key, the value name and a line end.
const std::string kGet6 = "Failed to get registry entry for:\n";
// Matches IDS_MSG_NOTHING_TO_GET, which the tool prints after the get-failure lines when a value
// is absent.
const std::string kNothing7 = "Key does not exist; nothing to get.\n";

// Every case of a test runs in the same scratch directory, so PrepareStore has to rebuild the
// hives, the drives and the mount table before each run.
class HivekitTest : public ::testing::Test {
protected:
    // The bin directory holds the symlinks that RunCase names after each command. mountE_ is set
    // here; mountF_ is set in its member initializer, and both are built from root_.
    void SetUp() override {
        fs::create_directories(root_ + "/bin");
        mountE_ = root_ + "/drive-e";
    }

    // Clears everything an earlier case could have left, then builds the store in a set order.
    // First come the directories, then the drive entries and values through the harness's own
    // store, then the padding. The lock file and the user hive's mode come last, so the harness's
    // writes go in before the condition under test takes effect.
    void PrepareStore(const Case& c) {
        fs::remove_all(root_ + "/hives");
        fs::remove_all(mountE_);
        fs::remove_all(root_ + "/drive-c");
        fs::remove_all(root_ + "/outside");
        // Narrowed to owner-only, so the machine hive is not one that other users could write.
        kit_test::makeDirectories(root_ + "/hives/machine");
        ::chmod((root_ + "/hives/machine").c_str(), 0700);
        // A plain file in place of the user hive directory, so nothing can be created under it.
        // Its values are skipped at the loop below.
        if (c.brokenUserHive) {
            std::ofstream(root_ + "/hives/user") << "not a directory";
        } else {
            kit_test::makeDirectories(root_ + "/hives/user");
        }
        // Targets for the tool path commands: the two apploader files exist, while
        // "E:\\tools\\gone" does not. file.bin is a regular file, so SetDVDRoot cannot make a
        // directory at file.bin or below it.
        fs::create_directories(mountE_ + "/tools");
        fs::create_directories(root_ + "/drive-c");
        fs::remove_all(mountF_);
        fs::create_directories(mountF_);
        // The raw sources of drives E and F: regular image files.
        std::ofstream(root_ + "/e.img") << "image";
        std::ofstream(root_ + "/f.img") << "image";
        std::ofstream(mountE_ + "/tools/kvx-apploader") << "a";
        std::ofstream(mountE_ + "/tools/kzm-apploader") << "b";
        std::ofstream(mountE_ + "/file.bin") << "c";

        // Drive C has no raw source and drive D's is a character device, so neither counts as
        // fixed. D shares C's directory. Drive E is fixed, and drive F only when mounts_ shows its
        // volume mounted.
        platform::SettingsStore store(Roots(), true);
        const struct {
            char letter;
            std::string mount;
            std::string raw;
            platform::VolumeBackend backend = platform::VolumeBackend::Image;
        } drives[] = {
            {'E', mountE_, root_ + "/e.img"},        // an image file: fixed
            {'C', root_ + "/drive-c", ""},           // no raw source: not fixed
            {'D', root_ + "/drive-c", "/dev/null"},  // a character device: not fixed
            // A FAT volume in an image file: a fixed drive while it is mounted on its directory.
            {'F', mountF_, root_ + "/f.img", platform::VolumeBackend::Fat},
        };
        for (const auto& d : drives) {
            platform::DriveEntry entry;
            entry.letter = d.letter;
            entry.mountPoint = d.mount;
            entry.rawSource = d.raw;
            entry.backend = d.backend;
            ASSERT_TRUE(platform::setDriveEntry(store, entry));
        }
        // The mount table the program reads, with drive F's volume mounted or not.
        mounts_.clear();
        // Cleared first, so a mount made for an earlier case does not carry over.
        if (c.fMounted) mounts_.mount(mountF_, root_ + "/f.img");
        for (const Value& v : c.before) {
            // A broken user hive cannot hold values, so user values for such a case are not
            // stored.
            if (v.hive == 'U' && c.brokenUserHive) {
                continue;
            }
            ASSERT_TRUE(store.writeString(v.hive == 'M' ? platform::Hive::Machine : platform::Hive::User,
                                          v.key == 'K' ? kKitKey : kToolsKey, v.name, v.data))
                << v;
        }
        if (c.tooLargeHive != 0) {
            // Blank lines after the values, one byte past the 64 MiB the store reads.
            const std::string file = HiveFile(c.tooLargeHive);
            // Opened for appending in binary mode, so the values already written stay at the front
            // of the file, unchanged.
            std::ofstream out(file, std::ios::binary | std::ios::app);
            const std::string blank(1u << 20, '\n');
            // Appends 1 MiB blocks while the size is at most 64 MiB (67108864 bytes). For a
            // 200-byte hive, 64 blocks go in and it ends at 64 MiB plus 200 bytes, just over the
            // bound. The size is counted rather than re-read, so bytes still buffered in out are
            // included.
            for (std::uintmax_t size = fs::file_size(file); size <= (64u << 20); size += blank.size()) {
                out << blank;
            }
            ASSERT_TRUE(out.good());
        }
        if (c.openLock != 0) {
            const std::string lock = HiveDirectory(c.openLock) + "/.writers.lock";
            // The lock is created empty and then opened to everyone's reading; the tool reports it
            // and refuses the write.
            std::ofstream(lock).close();
            ::chmod(lock.c_str(), 0644);
        }
        if (c.userHiveMode != 0) {
            ::chmod((root_ + "/hives/user").c_str(), c.userHiveMode);
        }
    }

    // The layout under VARNEL_REGISTRY_ROOT is <root>/hives/machine or <root>/hives/user, each
    // holding hive.reg. Expected messages that name a hive file are built from these.
    std::string HiveDirectory(char hive) const { return root_ + (hive == 'M' ? "/hives/machine" : "/hives/user"); }
    std::string HiveFile(char hive) const { return HiveDirectory(hive) + "/hive.reg"; }

    // Reads every value back in the order M/K, M/T, U/K, U/T, the order each case's after list
    // must follow. A key that listValues cannot read contributes nothing; this is why the
    // oversized-hive cases list no user values.
    std::vector<Value> StoreContents() {
        // A store of its own, opened after the child has exited, so it sees what the tool wrote.
        const platform::SettingsStore store(Roots(), true);
        std::vector<Value> contents;
        for (char hive : {'M', 'U'}) {
            for (char key : {'K', 'T'}) {
                std::vector<platform::SettingsValue> values;
                if (store.listValues(hive == 'M' ? platform::Hive::Machine : platform::Hive::User,
                                     key == 'K' ? kKitKey : kToolsKey, values)) {
                    for (const platform::SettingsValue& v : values) {
                        contents.push_back({hive, key, v.name, v.data});
                    }
                }
            }
        }
        return contents;
    }

    platform::SettingsRoots Roots() const { return {root_ + "/hives/machine", root_ + "/hives/user"}; }

    void RunCase(const Case& c) {
        // Names the command and its first argument, so that a failure can be traced to one of the
        // many cases in a single test.
        SCOPED_TRACE(c.name + (c.args.empty() ? "" : " " + c.args[0]));
        PrepareStore(c);
        const std::string program = root_ + "/bin/" + c.name;
        // create_symlink throws if the path already exists, so an earlier case's link of the same
        // name is removed first.
        fs::remove(program);
        // The link carries the case's name as argv[0], and that name picks the command.
        fs::create_symlink(HIVEKIT_PROGRAM, program);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        platform::ProcessOptions options;
        // Points the tool at this test's hives and, through mounts_, at the test's mount table.
        options.environment = {{"VARNEL_REGISTRY_ROOT", root_ + "/hives"}, mounts_.environment()};
        // Snapshot of the user hive, compared after the run when the case sets userHiveMode.
        const std::string userHive = kit_test::readFile(HiveFile('U'));
        platform::CapturedRun run;
        ASSERT_TRUE(platform::runAndCapture(argv, run, options));
        EXPECT_TRUE(run.status.exited);
        // The tool must exit normally with code 0 even when it reports a failure.
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.userHiveMode != 0) {
            // Nothing went into the hive that was refused.
            EXPECT_EQ(kit_test::readFile(HiveFile('U')), userHive);
            ::chmod((root_ + "/hives/user").c_str(), 0700);
        }
        // The whole store must match, in order, including values the tool was expected to leave
        // alone.
        EXPECT_EQ(StoreContents(), c.after);
        for (const std::string& dir : c.madeOnDriveE) {
            EXPECT_TRUE(fs::is_directory(mountE_ + "/" + dir)) << dir;
        }
        for (const std::string& dir : c.madeOnDriveF) {
            EXPECT_TRUE(fs::is_directory(mountF_ + "/" + dir)) << dir;
        }
        // Nothing is made in the bare directory of a drive whose volume is not mounted there.
        if (!c.fMounted) {
            EXPECT_TRUE(fs::is_empty(mountF_));
        }
        // root_/outside lies beside drive E's directory. A ".." in SetDVDRoot would lead there if
        // it were not stopped at the drive's root.
        EXPECT_FALSE(fs::exists(root_ + "/outside"));
    }

    // Declared before root_, so the directory exists when root_ takes its path; mountF_ is
    // declared after root_ for the same reason.
    kit_test::ScratchDir scratch_{"hivekit"};
    std::string root_ = scratch_.path();
    std::string mountE_;
    std::string mountF_ = root_ + "/drive-f";
    // Lasts across all cases of one test and is cleared in PrepareStore.
    kit_test::MountTableFile mounts_;
};

// A per-user value wins over the machine-wide one. When only the machine value exists, it is
// printed and copied into the user hive (userCopy). Command names match in any case, with any
// extension and extra arguments ignored. An InstallPath of 260 characters is reported as if the
// key did not exist.
TEST_F(HivekitTest, GetCommands) {
    const Value userRoot{'U', 'K', "DVDRootPathWithoutDriveLetter", "Games\\Mine"};
    const Value machineRoot{'M', 'K', "DVDRootPathWithoutDriveLetter", "Games\\Root"};
    const Value userCopy{'U', 'K', "DVDRootPathWithoutDriveLetter", "Games\\Root"};
    const Value install{'M', 'K', "InstallPath", "C:\\ZVT%PATH%"};
    const Value tooLong{'M', 'K', "InstallPath", std::string(260, 'x')};
    const Value version{'M', 'K', "Version", "1.04"};
    const Value letter{'M', 'K', "PCMountedDVDDriveLetter", "E"};
    const Value machineHost{'M', 'K', "HostName", "devkit-3"};
    const Value userHost{'U', 'K', "HostName", "devkit-3"};
    const std::string set5 = "Failed to set registry entry for:\n" + kKitKey;
    // The reason printed after the set-failure lines when the tool will not use the user hive.
    const std::string untrustedUser = "the user hive is not trusted: " + root_ + "/hives/user\n";
    const Case cases[] = {
        {"GetDVDRoot", {}, {machineRoot, userRoot}, "Games\\Mine", "", {machineRoot, userRoot}},
        {"getdvdroot.exe", {}, {machineRoot}, "Games\\Root", "", {machineRoot, userCopy}},
        {"GETDVDROOT", {}, {}, "", kGet6 + kKitKey + "DVDRootPathWithoutDriveLetter\n" + kNothing7, {}},
        {"GetDVDRoot.old.exe", {"ignored"}, {userRoot}, "Games\\Mine", "", {userRoot}},
        {"Hivekit.exe",
         {},
         {userRoot},
         "",
         "Executable \"hivekit\" does not exist. Be sure original executable was not renamed.\n",
         {userRoot}},
        {"GetInstallPath", {}, {}, "", kGet6 + kKitKey + "InstallPath\n" + kNothing7, {}},
        {"GetInstallPath", {}, {install}, "C:\\ZVT%PATH%", "", {install}},
        {"GetInstallPath", {}, {tooLong}, "", kGet6 + kKitKey + "InstallPath\n" + kNothing7, {tooLong}},
        {"GetInstallVersion", {}, {version}, "1.04", "", {version}},
        {"GetDVDDriveLetter", {}, {letter}, "E", "", {letter}},
        {"GetHostName", {}, {machineHost}, "devkit-3", "", {machineHost, userHost}},
        // The user value stays the per-user one even when the machine copy cannot be made per user.
        {"GetHostName",
         {},
         {machineHost},
         "devkit-3",
         "Failed to set registry entry for:\n" + kKitKey + "HostName\n" + untrustedUser,
         {machineHost},
         {},
         true},
        // A user hive others may write to is neither read nor written: the machine-wide value
        // serves, its copy is refused, and the tool says why.
        {.name = "GetDVDRoot",
         .before = {machineRoot, userRoot},
         .out = machineRoot.data,
         .err = set5 + "DVDRootPathWithoutDriveLetter\n" + untrustedUser,
         .after = {machineRoot, userRoot},
         .userHiveMode = 0777},
        {.name = "GetHostName",
         .before = {machineHost, {'U', 'K', "HostName", "mine"}},
         .out = machineHost.data,
         .err = set5 + "HostName\n" + untrustedUser,
         .after = {machineHost, {'U', 'K', "HostName", "mine"}},
         .userHiveMode = 01777},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// HostName and DVDRootPathWithoutDriveLetter go to the user hive, and the drive letter to the
// machine hive. Only the first character of a drive argument is used ("E:\\" stores E), and its
// case is kept ("e" stores e). A letter outside the drive table, such as Q, is reported as not
// fixed.
TEST_F(HivekitTest, SetCommands) {
    const Value letterE{'M', 'K', "PCMountedDVDDriveLetter", "E"};
    const Value letterC{'M', 'K', "PCMountedDVDDriveLetter", "C"};
    const Value lowerE{'M', 'K', "PCMountedDVDDriveLetter", "e"};
    const Value root{'U', 'K', "DVDRootPathWithoutDriveLetter", "Games\\Root"};
    const Value host{'U', 'K', "HostName", "devkit"};
    const Value oldHost{'U', 'K', "HostName", "old"};
    const std::string set5 = "Failed to set registry entry for:\n" + kKitKey;
    const std::string untrustedUser = "the user hive is not trusted: " + root_ + "/hives/user\n";
    // Follows the lock file's path in the message, after the set-failure lines.
    const std::string openLock = " is open to other users, who could keep every writer waiting: remove it\n";
    const Value letterF{'M', 'K', "PCMountedDVDDriveLetter", "F"};
    const std::string notFixedF = "The PC-mounted DVD drive \"F:\"  should reference a fixed-drive.\n";
    // SetDVDRoot turns slashes into backslashes and drops a leading one: "Games/Root" and
    // "\\Games\\Root" both store Games\\Root. It makes the directories even when the user hive
    // then refuses the value, as in the 0770 case. With no drive letter stored, the get failure is
    // printed before the alphabetic-letter message.
    const Case cases[] = {
        {"SetHostName", {}, {}, "", "Usage:  SetHostName  <host_name>", {}},
        {"SetHostName", {std::string(260, 'h')}, {}, "", "Usage:  SetHostName  <host_name>", {}},
        {"SetHostName", {"devkit", "more"}, {oldHost}, "", "", {host}},
        {"SetHostName", {"devkit"}, {}, "", set5 + "HostName\n" + untrustedUser, {}, {}, true},
        // A refused write says why after message 5, whichever hive refused it.
        {.name = "SetHostName",
         .args = {"devkit"},
         .before = {oldHost},
         .err = set5 + "HostName\n" + untrustedUser,
         .after = {oldHost},
         .userHiveMode = 0757},
        {.name = "SetHostName",
         .args = {"devkit"},
         .before = {oldHost},
         .err = set5 + "HostName\n" + HiveDirectory('U') + "/.writers.lock" + openLock,
         .after = {oldHost},
         .openLock = 'U'},
        {.name = "SetDVDRoot",
         .args = {"Games"},
         .before = {letterE},
         .err = set5 + "DVDRootPathWithoutDriveLetter\n" + untrustedUser,
         .after = {letterE},
         .madeOnDriveE = {"Games"},
         .userHiveMode = 0770},
        {.name = "SetDVDDriveLetter",
         .args = {"E"},
         .before = {letterC},
         .err = set5 + "PCMountedDVDDriveLetter\n" + HiveDirectory('M') + "/.writers.lock" + openLock,
         .after = {letterC},
         .openLock = 'M'},
        // Drive F is a fixed drive only while its FAT volume is mounted on its directory; before,
        // nothing is stored and nothing is made in the bare directory.
        {"SetDVDDriveLetter", {"F"}, {letterC}, "", notFixedF, {letterC}},
        {.name = "SetDVDDriveLetter", .args = {"F"}, .before = {letterC}, .after = {letterF}, .fMounted = true},
        {"SetDVDRoot", {"Games\\G1"}, {letterF}, "", notFixedF, {letterF}},
        {.name = "SetDVDRoot",
         .args = {"Games\\G1"},
         .before = {letterF},
         .after = {letterF, {'U', 'K', "DVDRootPathWithoutDriveLetter", "Games\\G1"}},
         .fMounted = true,
         .madeOnDriveF = {"Games/G1"}},

        {"SetDVDDriveLetter", {}, {}, "", "Usage:  SetDVDDriveLetter   <drivename>\n", {}},
        {"SetDVDDriveLetter", {"E:\\"}, {letterC}, "", "", {letterE}},
        {"setdvddriveletter", {"e"}, {}, "", "", {lowerE}},
        {"SetDVDDriveLetter",
         {"1"},
         {letterC},
         "",
         "The PC-mounted DVD drive letter should be alphabetic.\n",
         {letterC}},
        {"SetDVDDriveLetter", {"C:"}, {}, "", "The PC-mounted DVD drive \"C:\"  should reference a fixed-drive.\n", {}},
        {"SetDVDDriveLetter", {"d"}, {}, "", "The PC-mounted DVD drive \"d:\"  should reference a fixed-drive.\n", {}},
        {"SetDVDDriveLetter",
         {"Q:\\x"},
         {},
         "",
         "The PC-mounted DVD drive \"Q:\"  should reference a fixed-drive.\n",
         {}},

        {"SetDVDRoot", {}, {letterE}, "", "Usage:  SetDVDRoot  <relative_path>", {letterE}},
        {"SetDVDRoot", {"Games/Root"}, {letterE}, "", "", {letterE, root}, {"Games", "Games/Root"}},
        {"SetDVDRoot", {"\\Games\\Root"}, {letterE}, "", "", {letterE, root}, {"Games/Root"}},
        {"SetDVDRoot", {"tools"}, {letterE}, "", "", {letterE, {'U', 'K', "DVDRootPathWithoutDriveLetter", "tools"}}},
        // ".." stops at the drive's root, in the directory made and in the value stored.
        {"SetDVDRoot",
         {"../../outside/x"},
         {letterE},
         "",
         "",
         {letterE, {'U', 'K', "DVDRootPathWithoutDriveLetter", "outside\\x"}},
         {"outside/x"}},
        {"SetDVDRoot",
         {"file.bin"},
         {letterE},
         "",
         "The DVD Path \"E:\\file.bin\" could not be found nor created.\n",
         {letterE}},
        {"SetDVDRoot",
         {"file.bin/sub"},
         {letterE},
         "",
         "The DVD Path \"E:\\file.bin\\sub\" could not be found nor created.\n",
         {letterE}},
        {"SetDVDRoot",
         {"Games"},
         {},
         "",
         kGet6 + kKitKey + "PCMountedDVDDriveLetter\n" + kNothing7 +
             "The PC-mounted DVD drive letter should be alphabetic.\n",
         {}},
        {"SetDVDRoot",
         {"Games"},
         {letterC},
         "",
         "The PC-mounted DVD drive \"C:\"  should reference a fixed-drive.\n",
         {letterC}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// GetAppLoaderPath chooses between the Kvx and Kzm paths. When both files exist, the later date
// wins (2001/06/01 beats 2001/05/03), and equal dates keep Kvx. A path that is missing, or that
// names a directory, loses to one that exists. If both are missing, the Kzm path is printed; a
// lone missing Kvx prints nothing and reports nothing.
TEST_F(HivekitTest, ToolPathCommands) {
    const Value kvx{'M', 'T', "KvxApploaderPath", "E:\\tools\\kvx-apploader"};
    const Value kzm{'M', 'T', "KzmApploaderPath", "E:\\tools\\kzm-apploader"};
    const Value kzmMissing{'M', 'T', "KzmApploaderPath", "E:\\tools\\gone"};
    const Value kvxMissing{'M', 'T', "KvxApploaderPath", "E:\\tools\\gone"};
    const Value kvxDirectory{'M', 'T', "KvxApploaderPath", "E:\\tools"};
    const Value kvxDate{'M', 'T', "KvxApploaderDate", "2001/05/03"};
    const Value kzmDate{'M', 'T', "KzmApploaderDate", "2001/04/30"};
    const Value kzmLater{'M', 'T', "KzmApploaderDate", "2001/06/01"};
    const Value kzmSame{'M', 'T', "KzmApploaderDate", "2001/05/03"};
    const Value tapSecond{'M', 'T', "PwTapPath", "E:\\tools\\kzm-apploader"};
    const Case cases[] = {
        {"GetAppLoaderPath", {}, {kvx, kzm, kvxDate, kzmDate}, kvx.data, "", {kvx, kzm, kvxDate, kzmDate}},
        {"GetAppLoaderPath", {}, {kvx, kzm, kvxDate, kzmLater}, kzm.data, "", {kvx, kzm, kvxDate, kzmLater}},
        {"GetAppLoaderPath", {}, {kvx, kzm, kvxDate, kzmSame}, kvx.data, "", {kvx, kzm, kvxDate, kzmSame}},
        {"GetAppLoaderPath", {}, {kvx, kzmMissing}, kvx.data, "", {kvx, kzmMissing}},
        // A directory named as the file counts as missing, whatever its date.
        {"GetAppLoaderPath",
         {},
         {kvxDirectory, kzm, kvxDate, kzmDate},
         kzm.data,
         "",
         {kvxDirectory, kzm, kvxDate, kzmDate}},
        {"GetAppLoaderPath", {}, {kvxMissing, kzmMissing}, kzmMissing.data, "", {kvxMissing, kzmMissing}},
        {"GetAppLoaderPath", {}, {kvxMissing}, "", "", {kvxMissing}},
        {"GetAppLoaderPath", {}, {}, "", "Neither KvxApploaderPath nor KzmApploaderPath exist; nothing to get.\n", {}},
        {"GetTapPath", {}, {tapSecond}, tapSecond.data, "", {tapSecond}},
        {"GetMakeBxePath", {}, {}, "", "Neither KvxMakebxePath nor KzmMakebxePath exist; nothing to get.\n", {}},
        {"GetKvxYkw2CommPath", {}, {}, "", "Neither KvxYkw2CommPath nor PwYkw2CommPath exist; nothing to get.\n", {}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// A hive too large to be read: the value cannot be had, and the file is named instead of the key
// being said not to exist.
TEST_F(HivekitTest, AHiveTooLargeToReadIsNamed) {
    const Value userHost{'U', 'K', "HostName", "devkit-3"};
    const Value machineHost{'M', 'K', "HostName", "devkit-4"};
    const Value install{'M', 'K', "InstallPath", "/opt/discwright"};
    // Follows the hive file's path in the message; matches IDS_MSG_HIVE_TOO_LARGE.
    const std::string tooLarge = " is larger than the 64 MiB a settings hive may hold; it was not read.\n";
    // The harness's own store cannot read the padded hive either, so each after list drops that
    // hive's values. In the last case the copy fails with "cannot read" before the size message.
    const Case cases[] = {
        {"GetHostName",
         {},
         {userHost},
         "",
         kGet6 + kKitKey + "HostName\n" + HiveFile('U') + tooLarge,
         {},
         {},
         false,
         'U'},
        {"GetInstallPath",
         {},
         {install},
         "",
         kGet6 + kKitKey + "InstallPath\n" + HiveFile('M') + tooLarge,
         {},
         {},
         false,
         'M'},
        // The machine-wide value is still read; its per-user copy cannot be written.
        {"GetHostName",
         {},
         {machineHost, userHost},
         machineHost.data,
         "Failed to set registry entry for:\n" + kKitKey + "HostName\n" + "cannot read " + HiveFile('U') + "\n" +
             HiveFile('U') + tooLarge,
         {machineHost},
         {},
         false,
         'U'},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(HivekitNameTest, BaseNames) {
    EXPECT_EQ(HivekitBaseName("C:\\ZVT\\bin\\GetDVDRoot.exe"), "getdvdroot");
    EXPECT_EQ(HivekitBaseName("/opt/kit/bin/GetDVDRoot"), "getdvdroot");
    // The colon becomes a backslash (C\GetHostName.old.exe); the last part is GetHostName.old.exe,
    // cut at its first dot and lower-cased to gethostname.
    EXPECT_EQ(HivekitBaseName("C:GetHostName.old.exe"), "gethostname");
    EXPECT_EQ(HivekitBaseName("SETHOSTNAME"), "sethostname");
    EXPECT_EQ(HivekitBaseName(""), "");
}

// Block devices are told apart by sysfs; a tree of the same shape stands in for it here, with
// the devices themselves being a real block device node when one can be made.
TEST(FixedDriveTest, BlockDevicesBySysfsRemovableFlag) {
    const kit_test::ScratchDir scratch("hivekit-sys");
    // Builds a small sysfs-shaped tree: each disk directory holds a removable flag and a partition
    // subdirectory, reached through class/block and through dev/block links named major:minor.
    // Only the disk directories hold the flag, yet a partition is judged the same as its disk.
    const fs::path root = scratch.path();
    const fs::path sys = root / "sys";
    struct Disk {
        const char* disk;
        const char* partition;
        char removable;
        unsigned index;
    };
    const Disk disks[] = {{"kitfix", "kitfix1", '0', 1}, {"kitusb", "kitusb1", '1', 2}};
    bool nodesMade = true;
    for (const Disk& d : disks) {
        const fs::path diskDir = sys / "devices" / "virtual" / "block" / d.disk;
        fs::create_directories(diskDir / d.partition);
        std::ofstream(diskDir / "removable") << d.removable << "\n";
        std::ofstream(diskDir / d.partition / "partition") << "1\n";
        fs::create_directories(sys / "class" / "block");
        fs::create_directories(sys / "dev" / "block");
        fs::create_directory_symlink(diskDir, sys / "class" / "block" / d.disk);
        fs::create_directory_symlink(diskDir / d.partition, sys / "class" / "block" / d.partition);
        // The disk as 7:2N0, its partition as 7:2N1.
        const unsigned diskMinor = 200 + 10 * d.index;
        fs::create_directory_symlink(diskDir, sys / "dev" / "block" / ("7:" + std::to_string(diskMinor)));
        fs::create_directory_symlink(diskDir / d.partition,
                                     sys / "dev" / "block" / ("7:" + std::to_string(diskMinor + 1)));
        // Making block device nodes needs privileges a test run may lack; any failure leads to the
        // skip below.
        if (::mknod((root / d.disk).c_str(), S_IFBLK | 0600, makedev(7, diskMinor)) != 0 ||
            ::mknod((root / d.partition).c_str(), S_IFBLK | 0600, makedev(7, diskMinor + 1)) != 0) {
            nodesMade = false;
        }
    }
    // Nodes whose names are not the kernel's: the device number decides, not the name.
    fs::create_directory(root / "renamed");
    // renamed/fixed-part carries kitfix1's number 7:211, and renamed/kitfix1 carries kitusb1's
    // 7:221. The expectations show that the number, not the name, decides. && stops at the first
    // failed mknod.
    nodesMade = nodesMade && ::mknod((root / "renamed" / "fixed-part").c_str(), S_IFBLK | 0600, makedev(7, 211)) == 0 &&
                ::mknod((root / "renamed" / "kitfix1").c_str(), S_IFBLK | 0600, makedev(7, 221)) == 0;
    if (!nodesMade) {
        GTEST_SKIP() << "block device nodes cannot be made here";
    }
    EXPECT_TRUE(platform::isFixedBlockDevice((root / "kitfix").string(), sys.string()));
    EXPECT_TRUE(platform::isFixedBlockDevice((root / "kitfix1").string(), sys.string()));
    EXPECT_FALSE(platform::isFixedBlockDevice((root / "kitusb").string(), sys.string()));
    EXPECT_FALSE(platform::isFixedBlockDevice((root / "kitusb1").string(), sys.string()));
    EXPECT_TRUE(platform::isFixedBlockDevice((root / "renamed" / "fixed-part").string(), sys.string()));
    EXPECT_FALSE(
        platform::isFixedBlockDevice((root / "renamed" / "kitfix1").string(), sys.string()));  // the removable one
    // A character device and a path that does not exist both count as not fixed.
    EXPECT_FALSE(platform::isFixedBlockDevice("/dev/null", sys.string()));
    EXPECT_FALSE(platform::isFixedBlockDevice((root / "missing").string(), sys.string()));

    platform::DriveEntry entry;
    entry.letter = 'F';
    entry.mountPoint = root.string();
    entry.rawSource = (root / "kitfix1").string();
    platform::DriveEntry usb = entry;
    usb.letter = 'U';
    usb.rawSource = (root / "kitusb1").string();
    const platform::DriveTable table({entry, usb});
    // The lookup accepts a lower-case letter ('f' finds entry F). Drive U's raw source is the
    // removable partition, and Z has no entry, so both are not fixed.
    EXPECT_TRUE(platform::isFixedDrive('f', table, sys.string()));
    EXPECT_FALSE(platform::isFixedDrive('U', table, sys.string()));
    EXPECT_FALSE(platform::isFixedDrive('Z', table, sys.string()));
}

}  // namespace
