/*
 * Tests SettingsStore with its machine and user hives placed under a scratch directory. Each hive
 * is a hive.reg text file, with a .writers.lock file beside it once it has been written. Most
 * tests call store methods, then check their statuses, the values read back and the file's exact
 * text. Others start SETTINGS_TEST_PEER as a separate process to write concurrently, to hold locks
 * as another user, or to print the roots and overrides a process sees from its environment. The
 * tests cover trust rules on mode and owner, removal of empty hives and keys, and system-root
 * paths. Tests that need root skip themselves otherwise.
 */
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"

#include "platform/process/process.h"
#include "platform/settings/settings_snapshot.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/peer_process.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/unused_user.h"
#include "platform/testing/wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::Hive;
using platform::SettingsStore;
using platform::StatusCode;
using platform::ValueType;

namespace {

// The key most tests write and read. It is spelt here in its first case, which the hive keeps.
constexpr const char* kKitKey = "Software\\Varnel\\Discwright";

class SettingsStoreTest : public ::testing::Test {
protected:
    // Only the roots' paths are set here; the directories appear with the first write to each
    // hive.
    void SetUp() override { roots_ = {root_ + "/machine", root_ + "/user"}; }

    // A new store on each call. With relaxed true, the current user's ownership of the machine
    // hive's directory counts as trusted; without it, the directory must be owned by root.
    SettingsStore store(bool relaxed = true) const { return SettingsStore(roots_, relaxed); }

    // Members are initialised in declaration order, so scratch_ must come before root_, which
    // reads its path.
    kit_test::ScratchDir scratch_{"settings-test"};
    std::string root_ = scratch_.path();
    platform::SettingsRoots roots_;
};

TEST_F(SettingsStoreTest, TwoProcessesWritingTheSameKeyLoseNothing) {
    constexpr int kCount = 150;
    for (const char* hive : {"user", "machine"}) {
        platform::ProcessOptions options;
        // Each child process finds both hives under root_ through this variable.
        options.environment = {{"VARNEL_REGISTRY_ROOT", root_}};
        std::vector<platform::Process> writers;
        for (const char* prefix : {"A", "B"}) {
            auto p = platform::Process::start(
                {SETTINGS_TEST_PEER, "write", hive, kKitKey, prefix, std::to_string(kCount)}, options);
            ASSERT_TRUE(p) << p.status();
            writers.push_back(std::move(*p));
        }
        for (auto& w : writers) {
            // Both writers must finish before the values are counted.
            const auto status = w.wait();
            ASSERT_TRUE(status.success()) << hive << " writer ended with " << status.code;
        }
        std::vector<platform::SettingsValue> values;
        const Hive h = std::string(hive) == "machine" ? Hive::Machine : Hive::User;
        ASSERT_TRUE(store().listValues(h, kKitKey, values));
        // 150 values from each of two writers gives 300; an update that one writer overwrote with
        // a stale copy of the file would leave fewer.
        EXPECT_EQ(values.size(), 2u * kCount) << hive;
        for (const char* prefix : {"A", "B"}) {
            // Steps of 37 check 0, 37, 74, 111 and 148 for each prefix.
            for (int i = 0; i < kCount; i += 37) {
                // 999 matches no i below 150, so a read that leaves n alone still fails the check.
                std::uint32_t n = 999;
                EXPECT_EQ(store().readNumber(h, kKitKey, prefix + std::to_string(i), n), StatusCode::Ok);
                EXPECT_EQ(n, static_cast<std::uint32_t>(i));
            }
        }
    }
}

TEST_F(SettingsStoreTest, NamesMatchInAnyCaseAndKeepTheirFirstCase) {
    auto s = store();
    ASSERT_TRUE(s.writeString(Hive::User, kKitKey, "DVDRootPathWithoutDriveLetter", "Games\\Root"));
    // Same key and value in other cases and with extra separators: one value, first spelling kept.
    ASSERT_TRUE(
        s.writeString(Hive::User, "\\SOFTWARE\\varnel\\DISCWRIGHT\\", "dvdrootpathwithoutdriveletter", "Other"));

    struct Case {
        const char* key;
        const char* name;
    } cases[] = {
        {"Software\\Varnel\\Discwright", "DVDRootPathWithoutDriveLetter"},
        {"software\\varnel\\discwright\\", "dvdrootpathwithoutdriveletter"},
        {"SOFTWARE\\VARNEL\\DISCWRIGHT", "DVDROOTPATHWITHOUTDRIVELETTER"},
        {"\\Software\\\\Varnel\\Discwright", "DvdRootPathWithoutDriveLetter"},
    };
    for (const auto& c : cases) {
        std::string text;
        // All four spellings reach the same value, including one with an empty component.
        EXPECT_EQ(s.readString(Hive::User, c.key, c.name, text), StatusCode::Ok) << c.key << " " << c.name;
        EXPECT_EQ(text, "Other");
    }
    std::vector<platform::SettingsValue> values;
    ASSERT_TRUE(s.listValues(Hive::User, "software\\VARNEL\\discwright", values));
    ASSERT_EQ(values.size(), 1u);
    // The value took its text from the second write but kept its name from the first.
    EXPECT_EQ(values[0].name, "DVDRootPathWithoutDriveLetter");

    std::vector<std::string> subkeys;
    ASSERT_TRUE(s.listSubkeys(Hive::User, "SOFTWARE\\varnel", subkeys));
    EXPECT_EQ(subkeys, std::vector<std::string>{"Discwright"});
    ASSERT_TRUE(s.createKey(Hive::User, "software\\Varnel\\pellwin Development Kit Integration"));
    ASSERT_TRUE(s.listSubkeys(Hive::User, "Software\\Varnel", subkeys));
    // The sort ignores case: "Discwright" comes before "pellwin...".
    EXPECT_EQ(subkeys, (std::vector<std::string>{"Discwright", "pellwin Development Kit Integration"}));
    // Sorted by the case-folded bytes as unsigned values, on every machine: a name that begins with
    // a byte above 127 (UTF-8 "\xC3\xA9tude") comes after every ASCII name.
    ASSERT_TRUE(s.createKey(Hive::User, "Software\\Varnel\\\xC3\xA9tude"));
    ASSERT_TRUE(s.createKey(Hive::User, "Software\\Varnel\\_Shared"));
    ASSERT_TRUE(s.listSubkeys(Hive::User, "Software\\Varnel", subkeys));
    // "_Shared" comes first, which shows that names are folded to lower case: '_' is 0x5F, below
    // 'd' (0x64), though it is above 'D' (0x44).
    EXPECT_EQ(subkeys, (std::vector<std::string>{"_Shared", "Discwright", "pellwin Development Kit Integration",
                                                 "\xC3\xA9tude"}));
    // A key that exists only as a parent of others exists; a prefix of a component's name does
    // not.
    EXPECT_TRUE(s.keyExists(Hive::User, "SOFTWARE"));
    EXPECT_FALSE(s.keyExists(Hive::User, "Softwar"));
    // The machine hive is a different hive.
    EXPECT_FALSE(s.keyExists(Hive::Machine, kKitKey));
}

TEST_F(SettingsStoreTest, ReadsTellTheFourOutcomesApart) {
    auto s = store();
    // A buffer of 9 holds the 8 characters and their terminating zero.
    ASSERT_TRUE(s.writeString(Hive::Machine, kKitKey, "InstallPath", "/opt/kit"));  // 8 characters
    ASSERT_TRUE(s.writeString(Hive::Machine, kKitKey, "Expanded", "%HOME%/x", ValueType::ExpandString));
    ASSERT_TRUE(s.writeNumber(Hive::Machine, kKitKey, "Count", 7));
    ASSERT_TRUE(s.writeBinary(Hive::Machine, kKitKey, "Blob", {1, 2, 3}));

    struct Case {
        const char* key;
        const char* name;
        char kind;  // 's' string, 'n' number, 'b' binary
        std::size_t buffer;
        StatusCode expected;
    } cases[] = {
        {"Software\\Varnel\\Nothing", "InstallPath", 's', 260, StatusCode::KeyMissing},
        {"Software\\Varnel\\Nothing", "Count", 'n', 0, StatusCode::KeyMissing},
        {kKitKey, "Missing", 's', 260, StatusCode::ValueMissing},
        {kKitKey, "Missing", 'n', 0, StatusCode::ValueMissing},
        {kKitKey, "Count", 's', 260, StatusCode::WrongType},
        {kKitKey, "Blob", 's', 260, StatusCode::WrongType},
        {kKitKey, "InstallPath", 'n', 0, StatusCode::WrongType},
        {kKitKey, "InstallPath", 'b', 260, StatusCode::WrongType},
        {kKitKey, "InstallPath", 's', 9, StatusCode::Ok},       // text and its zero fit exactly
        {kKitKey, "InstallPath", 's', 8, StatusCode::TooLong},  // no room for the zero
        {kKitKey, "Expanded", 's', 260, StatusCode::Ok},        // expandable strings read as text
        {kKitKey, "Blob", 'b', 3, StatusCode::Ok},
        {kKitKey, "Blob", 'b', 2, StatusCode::TooLong},
        {kKitKey, "Count", 'n', 0, StatusCode::Ok},
    };
    for (const auto& c : cases) {
        platform::Status r;
        // The text starts as a marker, to check that a read refused as TooLong leaves it
        // unchanged.
        std::string text = "untouched";
        std::vector<std::uint8_t> bytes;
        std::uint32_t number = 0;
        switch (c.kind) {
            case 's': r = s.readString(Hive::Machine, c.key, c.name, text, c.buffer); break;
            case 'n': r = s.readNumber(Hive::Machine, c.key, c.name, number); break;
            // The default covers kind 'b'.
            default: r = s.readBinary(Hive::Machine, c.key, c.name, bytes, c.buffer); break;
        }
        EXPECT_EQ(r, c.expected) << c.key << " " << c.name << " " << c.kind << " " << c.buffer;
        if (r == StatusCode::TooLong) {
            EXPECT_EQ(text, "untouched");
        }
    }
    std::string text;
    ASSERT_EQ(s.readString(Hive::Machine, kKitKey, "Expanded", text), StatusCode::Ok);
    // Reading never expands the variables in an expandable string.
    EXPECT_EQ(text, "%HOME%/x");  // stored as written, not expanded
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(s.readBinary(Hive::Machine, kKitKey, "Blob", bytes), StatusCode::Ok);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(SettingsStoreTest, DeletesValuesAndWholeKeys) {
    auto s = store();
    ASSERT_TRUE(s.writeString(Hive::User, "A\\B", "v", "1"));
    ASSERT_TRUE(s.writeString(Hive::User, "A\\B\\C", "w", "2"));
    ASSERT_TRUE(s.writeString(Hive::User, "A\\BB", "x", "3"));
    // Value names match in any case; the second deletion finds nothing left.
    EXPECT_TRUE(s.deleteValue(Hive::User, "a\\b", "V"));
    EXPECT_EQ(s.deleteValue(Hive::User, "a\\b", "V"), StatusCode::ValueMissing);
    // "A" exists only as a parent, so the key is found but the value is not.
    EXPECT_EQ(s.deleteValue(Hive::User, "A", "v"), StatusCode::ValueMissing);  // a key only as a parent
    EXPECT_EQ(s.deleteValue(Hive::User, "Q", "v"), StatusCode::KeyMissing);
    std::string text;
    EXPECT_EQ(s.readString(Hive::User, "A\\B", "v", text), StatusCode::ValueMissing);
    // Deleting a key also deletes the keys below it.
    EXPECT_TRUE(s.deleteKey(Hive::User, "a\\B"));
    EXPECT_FALSE(s.keyExists(Hive::User, "A\\B\\C"));
    EXPECT_EQ(s.deleteKey(Hive::User, "A\\B"), StatusCode::KeyMissing);
    // A sibling whose name merely begins with the deleted key's name stays.
    EXPECT_EQ(s.readString(Hive::User, "A\\BB", "x", text), StatusCode::Ok);
}

TEST_F(SettingsStoreTest, RefusedWritesSayWhyAndChangeNothing) {
    auto s = store();
    ASSERT_TRUE(s.writeString(Hive::User, kKitKey, "Kept", "1"));
    // The file's text, kept to show that none of the refused writes below touches it.
    const std::string before = kit_test::readFile(s.hiveFile(Hive::User));
    // A key made only of separators names no key.
    EXPECT_EQ(s.writeString(Hive::User, "\\\\", "v", "x"), StatusCode::InvalidArgument);  // no key at all
    // A line break is refused in a key name.
    EXPECT_EQ(s.writeNumber(Hive::User, "A\nB", "v", 1), StatusCode::InvalidArgument);
    EXPECT_EQ(s.createKey(Hive::User, ""), StatusCode::InvalidArgument);
    // A string written with the Binary type is refused.
    EXPECT_EQ(s.writeString(Hive::User, kKitKey, "v", "x", ValueType::Binary), StatusCode::InvalidArgument);
    EXPECT_EQ(kit_test::readFile(s.hiveFile(Hive::User)), before);

    // A file where the hive's directory belongs: the failing step's errno comes back.
    kit_test::writeFile(root_ + "/blocked", "");
    SettingsStore blocked({root_ + "/blocked/machine", root_ + "/blocked/user"}, true);
    const platform::Status failed = blocked.writeBinary(Hive::User, kKitKey, "v", {1});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.errorNumber(), ENOTDIR) << failed;
}

// A writer killed between making its temporary file and renaming it leaves the file beside the
// hive; the next writer, holding the lock, removes it. Only such temporaries go.
TEST_F(SettingsStoreTest, TheNextWriterRemovesTheTemporariesAKilledWriterLeft) {
    auto s = store();
    for (const Hive hive : {Hive::User, Hive::Machine}) {
        ASSERT_TRUE(s.writeString(hive, kKitKey, "Before", "1"));
        const fs::path file = s.hiveFile(hive);
        const fs::path dir = file.parent_path();
        // 3 MiB of data, named like a writer's temporary file.
        kit_test::writeFile(dir / ".hive.reg.k1lled", std::string(3 << 20, 'x'));  // as a killed writer leaves it
        kit_test::writeFile(dir / ".hive.reg.Ab3XyZ", "");
        // The name does not have the temporary files' form, so it is kept.
        kit_test::writeFile(dir / "hive.reg.bak", "a person's copy");
        ASSERT_TRUE(s.writeString(hive, kKitKey, "After", "2"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // Sorted byte-wise, names starting with '.' come first: only the lock, the hive and the
        // person's copy remain.
        EXPECT_EQ(names, (std::vector<std::string>{".writers.lock", "hive.reg", "hive.reg.bak"}));
        std::string value;
        EXPECT_EQ(s.readString(hive, kKitKey, "Before", value, 100), StatusCode::Ok);
        EXPECT_EQ(s.readString(hive, kKitKey, "After", value, 100), StatusCode::Ok);
        // The second write did not lose the first value.
        EXPECT_EQ(value, "2");
    }
}

TEST_F(SettingsStoreTest, StoredFormIsPlainTextAPersonCanEdit) {
    auto s = store();
    const std::string awkward = "quote \" backslash \\ newline \n tab \t end";
    ASSERT_TRUE(s.writeString(Hive::User, kKitKey, "Awkward", awkward));
    // 0xDEADBEEF is stored as eight lower-case hex digits, as the next check expects.
    ASSERT_TRUE(s.writeNumber(Hive::User, kKitKey, "Number", 0xDEADBEEF));

    const std::string text = kit_test::readFile(s.hiveFile(Hive::User));
    EXPECT_NE(text.find("[Software\\Varnel\\Discwright]"), std::string::npos) << text;
    // The stored form written for that number.
    EXPECT_NE(text.find("\"Number\"=dword:deadbeef"), std::string::npos) << text;

    std::string back;
    // Quote, backslash, newline and tab all read back unchanged.
    ASSERT_EQ(s.readString(Hive::User, kKitKey, "Awkward", back), StatusCode::Ok);
    EXPECT_EQ(back, awkward);

    // A file written by hand, with comments, blanks, CR LF ends and a damaged line.
    {
        std::ofstream out(s.hiveFile(Hive::User), std::ios::trunc);
        // Lines ending in CR LF, blanks around a header, a value whose quote never closes, a
        // default value "@", and a type name and hex digits in upper case.
        out << "; edited by hand\r\n"
               "  [Software\\Varnel\\Discwright]  \r\n"
               "\"HostName\"=sz:\"devkit\"\r\n"
               "\"Broken\"=sz:\"no end\r\n"
               "@=sz:\"default\"\r\n"
               "\"Flags\"=DWORD:0000000A\n";
    }
    std::string host, fallback;
    std::uint32_t flags = 0;
    EXPECT_EQ(s.readString(Hive::User, kKitKey, "HostName", host), StatusCode::Ok);
    EXPECT_EQ(host, "devkit");
    // An empty value name reads the "@" default value.
    EXPECT_EQ(s.readString(Hive::User, kKitKey, "", fallback), StatusCode::Ok);
    EXPECT_EQ(fallback, "default");
    EXPECT_EQ(s.readNumber(Hive::User, kKitKey, "flags", flags), StatusCode::Ok);
    // 0000000A in hex is 10; the type name and the value name match in any case.
    EXPECT_EQ(flags, 10u);
    // A damaged line gives no value.
    EXPECT_EQ(s.readString(Hive::User, kKitKey, "Broken", back), StatusCode::ValueMissing);
}

TEST_F(SettingsStoreTest, ASetKeepsEveryHandEditedLineItDoesNotChange) {
    // Each line gets the line end, the last line too.
    const auto joined = [](std::initializer_list<std::string_view> lines, const std::string& end) {
        std::string out;
        for (const auto line : lines) (out += line) += end;
        return out;
    };
    auto s = store();
    // The same check runs with each of the three line ends, and the store must write new lines
    // with the end the file already uses.
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const std::string edited = joined(
            {
                "; Edited by hand: the build box",
                "",
                "[Software\\Varnel\\Discwright]",
                "\"InstallPath\"=sz:\"/opt/kit\"",
                "# the name the target sees",
                "\"HostName\"=sz:\"devkit\"",
                "this line means nothing to the store",
                "\"PCMountedDVDDriveLetter\"=SZ:\"E\"",
                "\"DVDRootPathWithoutDriveLetter\"=sz:\"Games\\\\Root\"",
                "[Platform\\Drives\\E]",
                "; the DVD drive",
                "\"MountPoint\"=sz:\"/mnt/dvd\"",
            },
            end);
        kit_test::writeFile(s.hiveFile(Hive::User), edited);
        std::string root;
        ASSERT_EQ(s.readString(Hive::User, kKitKey, "DVDRootPathWithoutDriveLetter", root), StatusCode::Ok);
        EXPECT_EQ(root, "Games\\Root");

        // The name differs in case from the stored one, so the existing HostName line is changed
        // in place and keeps its spelling.
        ASSERT_TRUE(s.writeString(Hive::User, kKitKey, "hostname", "buildbox"));
        // A new value goes after the key's last value line, before the next header; the unparsable
        // line and the comments stay where they were.
        ASSERT_TRUE(s.writeNumber(Hive::User, kKitKey, "Version", 3));
        // A new key goes at the end of the file, after one blank line.
        ASSERT_TRUE(s.writeString(Hive::User, "Platform\\Drives\\F", "MountPoint", "/mnt/f"));
        const std::string expected = joined(
            {
                "; Edited by hand: the build box",
                "",
                "[Software\\Varnel\\Discwright]",
                "\"InstallPath\"=sz:\"/opt/kit\"",
                "# the name the target sees",
                "\"HostName\"=sz:\"buildbox\"",
                "this line means nothing to the store",
                "\"PCMountedDVDDriveLetter\"=SZ:\"E\"",
                "\"DVDRootPathWithoutDriveLetter\"=sz:\"Games\\\\Root\"",
                "\"Version\"=dword:00000003",
                "[Platform\\Drives\\E]",
                "; the DVD drive",
                "\"MountPoint\"=sz:\"/mnt/dvd\"",
                "",
                "[Platform\\Drives\\F]",
                "\"MountPoint\"=sz:\"/mnt/f\"",
            },
            end);
        EXPECT_EQ(kit_test::readFile(s.hiveFile(Hive::User)), expected) << testing::PrintToString(end);
        std::string drive;
        EXPECT_EQ(s.readString(Hive::User, kKitKey, "PCMountedDVDDriveLetter", drive), StatusCode::Ok);
        EXPECT_EQ(drive, "E");
    }
}

TEST_F(SettingsStoreTest, AHiveOfNothingButCommentsGoesWithItsLockAndItsDirectory) {
    struct Case {
        const char* name;
        // The hive's file text for the case, or null if the hive was never written.
        const char* text;  // the hive file's text; null for a hive never written
        bool otherFile;    // something else lies in the hive's directory
        bool leftovers;    // a killed writer's temporary file and an earlier build's lock file too
        // Whether removeIfEmpty removes the hive's file and lock.
        bool gone;         // the hive's file and lock are removed
    } cases[] = {
        {"never written", nullptr, false, false, true},
        {"only comments and blanks", "; edited by hand\n\n# nothing here\n", false, false, true},
        // A line the reader cannot parse may be a person's edit: it keeps the hive.
        {"a damaged line before any key", "\"Stray\"=sz:\"x\"\n", false, false, false},
        {"a header that lost its bracket", "[Platform\\Drives\\E\n\"MountPoint\"=sz:\"/mnt/e\"\n", false, false, false},
        {"an empty key", "[Software\\Varnel\\Discwright]\n", false, false, false},
        {"a value", "[Platform\\Drives\\E]\n\"MountPoint\"=sz:\"/mnt/e\"\n", false, false, false},
        {"no key, another file beside it", "; empty\n", true, false, true},
        {"no key, the hive's own leftovers beside it", "; empty\n", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory of its own, so cases do not see each other's files.
        const std::string dir = scratch_.makeDir(c.name) + "/machine";
        SettingsStore s({dir, scratch_.file(c.name) + "/user"}, true);
        const std::string file = s.hiveFile(Hive::Machine);
        if (c.text) {
            // Creating a key makes the directory and the lock file; the file is then overwritten
            // with the case's text.
            ASSERT_TRUE(s.createKey(Hive::Machine, "Scratch"));  // makes the directory and the lock file
            kit_test::writeFile(file, c.text);
        }
        if (c.otherFile) kit_test::writeFile(dir + "/hive.reg.orig", "kept");
        if (c.leftovers) {
            kit_test::writeFile(dir + "/.hive.reg.k1lled", "half written");
            // A lock file named as an earlier build left it.
            kit_test::writeFile(dir + "/.hive.lock", "");
        }
        // A value on success, or a status.
        const auto removed = s.removeIfEmpty(Hive::Machine);
        ASSERT_TRUE(removed) << removed.status();
        EXPECT_EQ(*removed, c.gone);
        if (c.gone) {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_FALSE(fs::exists(dir + "/.writers.lock"));
            // The directory itself is removed only when nothing else is left in it.
            EXPECT_EQ(fs::exists(dir), c.otherFile);
        } else {
            EXPECT_EQ(kit_test::readFile(file), c.text);
            EXPECT_TRUE(fs::exists(dir + "/.writers.lock"));
        }
        if (c.otherFile) {
            EXPECT_EQ(kit_test::readFile(dir + "/hive.reg.orig"), "kept");
        }
    }

    // The kit's own key deleted last leaves a hive without keys.
    auto s = store();
    ASSERT_TRUE(s.writeString(Hive::Machine, kKitKey, "InstallPath", "/opt/kit"));
    // valueOr(true) makes a failed call fail the check, just as a wrong answer would.
    EXPECT_EQ(s.removeIfEmpty(Hive::Machine).valueOr(true), false);
    ASSERT_TRUE(s.deleteKey(Hive::Machine, kKitKey));
    // Deleting the last key leaves a file without keys, which counts as empty.
    EXPECT_EQ(s.removeIfEmpty(Hive::Machine).valueOr(false), true);
    EXPECT_FALSE(fs::exists(roots_.machine));

    // An untrusted machine hive is left alone.
    ASSERT_TRUE(s.writeString(Hive::Machine, "Scratch", "v", "1"));
    ASSERT_TRUE(s.deleteKey(Hive::Machine, "Scratch"));
    // A group-writable directory makes the machine hive untrusted.
    ASSERT_EQ(::chmod(roots_.machine.c_str(), 0775), 0);
    EXPECT_EQ(s.removeIfEmpty(Hive::Machine).code(), StatusCode::AccessDenied);
    EXPECT_TRUE(fs::exists(s.hiveFile(Hive::Machine)));
}

TEST_F(SettingsStoreTest, AKeyIsDeletedWhenItHoldsNothingAndEveryOtherLineStays) {
    struct Case {
        const char* name;
        std::string text;
        // The status of the deletion.
        platform::StatusCode code;  // of the deletion
        bool deleted;
        // The file's text after the deletion.
        std::string after;  // the text afterwards
    } cases[] = {
        {"nothing but its header", "# mine\n[A]\n[B]\n\"v\"=sz:\"1\"\n", StatusCode::Ok, true,
         "# mine\n[B]\n\"v\"=sz:\"1\"\n"},
        {"a comment in it", "[A]\n; a note\n\n[B]\n", StatusCode::Ok, true, "; a note\n\n[B]\n"},
        {"a value", "[A]\n\"v\"=dword:00000001\n", StatusCode::Ok, false, "[A]\n\"v\"=dword:00000001\n"},
        {"a key below it", "[A]\n[A\\Sub]\n", StatusCode::Ok, false, "[A]\n[A\\Sub]\n"},
        {"only a key below it", "[A\\Sub]\n", StatusCode::Ok, false, "[A\\Sub]\n"},
        {"a line the reader cannot parse", "[A]\r\nnot a value\r\n", StatusCode::Ok, false, "[A]\r\nnot a value\r\n"},
        {"a line it cannot parse after a broken header", "[A]\n[B\nnot a value\n", StatusCode::Ok, true,
         "[B\nnot a value\n"},
        {"no such key", "[B]\n", StatusCode::KeyMissing, false, "[B]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = scratch_.makeDir(c.name) + "/machine";
        SettingsStore s({dir, scratch_.file(c.name) + "/user"}, true);
        // Creating a key makes the directory and the lock file; the case's text then replaces the
        // file.
        ASSERT_TRUE(s.createKey(Hive::Machine, "Scratch"));  // makes the directory and the lock file
        kit_test::writeFile(s.hiveFile(Hive::Machine), c.text);
        // The deletion gives a status, and a value only on success.
        const auto deleted = s.deleteKeyIfEmpty(Hive::Machine, "A");
        EXPECT_EQ(deleted.status().code(), c.code) << deleted.status();
        // The deleted flag is checked only when there is a value.
        if (deleted) {
            EXPECT_EQ(*deleted, c.deleted);
        }
        EXPECT_EQ(kit_test::readFile(s.hiveFile(Hive::Machine)), c.after);
    }
}

TEST_F(SettingsStoreTest, UntrustedMachineHiveReadsAsMissing) {
    {
        auto s = store();
        ASSERT_TRUE(s.writeString(Hive::Machine, kKitKey, "InstallPath", "/opt/kit"));
    }
    const std::string dir = roots_.machine;
    std::string text;

    // Writable by group: refused for reading and writing.
    ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
    // An untrusted hive reads as if the key were missing, not as an error.
    EXPECT_EQ(store().readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::KeyMissing);
    EXPECT_EQ(store().writeString(Hive::Machine, kKitKey, "Other", "x"), StatusCode::AccessDenied);
    // Restored to 0755, the directory is trusted again and the value reads back.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(store().readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::Ok);

    // A hive file writable by others is refused too.
    const std::string file = store().hiveFile(Hive::Machine);
    // 0646 lets others write the file.
    ASSERT_EQ(::chmod(file.c_str(), 0646), 0);
    EXPECT_EQ(store().readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::KeyMissing);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
    // Owned by someone else than root: refused even when the current user's ownership counts.
    ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0);
    // Even with the relaxed rule, an owner that is neither root nor the current user is refused.
    EXPECT_EQ(store(true).readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::KeyMissing);
    // Owned by root: trusted also without the relaxed rule.
    ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
    // Without the relaxed rule, a directory owned by root is trusted.
    EXPECT_EQ(store(false).readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::Ok);
}

// A user hive that another user may write to (its directory or its file writable by group or
// others, or not the user's own) is neither read nor written: others could put values in, or take
// the writers' lock away so that writers no longer exclude each other. Every write is refused with
// the hive named, every read gives nothing, and the hive's file stays as it was.
class UntrustedUserHiveTest : public SettingsStoreTest {
protected:
    void expectRefused(mode_t dirMode, mode_t fileMode, uid_t owner) {
        const std::string dir = roots_.user;
        const std::string file = dir + "/hive.reg";
        // Each call starts from a hive written fresh, with the store's own modes.
        fs::remove_all(dir);
        ASSERT_TRUE(store().writeString(Hive::User, kKitKey, "HostName", "mine"));
        ASSERT_TRUE(store().writeString(Hive::User, "Other\\Key", "v", "1"));
        const std::string before = kit_test::readFile(file);
        ASSERT_EQ(::chmod(file.c_str(), fileMode), 0);
        ASSERT_EQ(::chmod(dir.c_str(), dirMode), 0);
        // The owner changes last: once the directory belongs to someone else, only root could
        // still change its mode. A group of -1 leaves the group as it is.
        ASSERT_EQ(::chown(dir.c_str(), owner, static_cast<gid_t>(-1)), 0);

        auto s = store();
        // Every call that writes or removes something.
        for (const platform::Status& refused :
             {s.writeString(Hive::User, kKitKey, "HostName", "theirs"), s.writeNumber(Hive::User, kKitKey, "n", 1),
              s.writeBinary(Hive::User, kKitKey, "b", {1}), s.createKey(Hive::User, "New"),
              s.deleteValue(Hive::User, kKitKey, "HostName"), s.deleteKey(Hive::User, "Other"),
              s.removeIfEmpty(Hive::User).status()}) {
            EXPECT_EQ(refused.code(), StatusCode::AccessDenied) << refused;
            // The message names the hive and its directory.
            EXPECT_EQ(refused.message(), "the user hive is not trusted: " + dir);
        }
        std::string text;
        EXPECT_EQ(s.readString(Hive::User, kKitKey, "HostName", text), StatusCode::KeyMissing);
        // A snapshot taken from the store sees nothing either.
        EXPECT_EQ(platform::SettingsSnapshot(s).readString(Hive::User, kKitKey, "HostName", text),
                  StatusCode::KeyMissing);
        EXPECT_FALSE(s.keyExists(Hive::User, kKitKey));
        std::vector<platform::SettingsValue> values;
        EXPECT_FALSE(s.listValues(Hive::User, kKitKey, values));
        // Every read left the text empty.
        EXPECT_EQ(text, "");
        EXPECT_EQ(kit_test::readFile(file), before);

        // Put right, the hive is read again, as it was.
        ASSERT_EQ(::chown(dir.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        // With the current user owning the directory again, the modes are set back to private.
        ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(s.readString(Hive::User, kKitKey, "HostName", text), StatusCode::Ok);
        EXPECT_EQ(text, "mine");
    }
};

TEST_F(UntrustedUserHiveTest, ADirectoryOrFileOthersMayWriteTo) {
    const struct {
        const char* label;
        mode_t dirMode;
        mode_t fileMode;
    } cases[] = {
        {"directory 0777", 0777, 0600}, {"directory 1777", 01777, 0600}, {"directory 0757", 0757, 0600},
        {"directory 0770", 0770, 0600}, {"hive.reg 0622", 0700, 0622},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the modes vary here; the owner stays the current user.
        expectRefused(c.dirMode, c.fileMode, ::geteuid());
    }
}

TEST_F(UntrustedUserHiveTest, ADirectoryOfAnotherOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the directory to another owner needs root";
    // Another user's directory with private modes is still refused.
    expectRefused(0700, 0600, kit_test::unusedUserId());
}

// The machine hive's refusals name the machine hive.
TEST_F(SettingsStoreTest, AnUntrustedMachineHiveIsNamedWhenItRefusesAWrite) {
    ASSERT_TRUE(store().writeString(Hive::Machine, kKitKey, "InstallPath", "/opt/kit"));
    ASSERT_EQ(::chmod(roots_.machine.c_str(), 0775), 0);
    const std::string refusal = "the machine hive is not trusted: " + roots_.machine;
    EXPECT_EQ(store().writeString(Hive::Machine, kKitKey, "Version", "1").message(), refusal);
    EXPECT_EQ(store().removeIfEmpty(Hive::Machine).status().message(), refusal);
}

// Another user takes an exclusive lock on everything of the machine hive that it can open, the
// lock file that an earlier build left open to everyone included, and holds them: root's writes
// go through all the same, and readers still read.
TEST_F(SettingsStoreTest, NoOtherUserCanHoldUpAWriteOfTheMachineHive) {
    constexpr unsigned kNobody = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own the machine hive and to become another user";
    // As root with the strict rule, the hive's directory is owned by root.
    ASSERT_TRUE(store(false).writeString(Hive::Machine, kKitKey, "InstallPath", "/opt/kit"));
    const std::string dir = roots_.machine;
    const std::string legacyLock = dir + "/.hive.lock";
    kit_test::writeFile(legacyLock, "");
    // A lock file left readable by everyone, which another user can open and lock.
    ASSERT_EQ(::chmod(legacyLock.c_str(), 0644), 0);
    // The other user must be able to reach the machine hive's directory.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);  // the scratch directory is private to root

    // The peer takes and holds exclusive locks as user 65534, then writes one line naming what it
    // holds.
    kit_test::PeerProcess holder(SETTINGS_TEST_PEER, {"hold-locks", dir, std::to_string(kNobody)});
    const std::string held = holder.readLine();
    // The peer reports "cannot become" when it cannot switch to the other user.
    if (held.rfind("cannot become", 0) == 0) GTEST_SKIP() << "cannot drop privileges here: " << held;
    // It reached the directory: the hive file itself is open to every reader.
    ASSERT_THAT(held, ::testing::HasSubstr(" hive.reg")) << held;

    // The write runs in a child, so that a writer left waiting shows as a failure, not a hung test.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // In the child, _exit ends the process without running atexit handlers or static destructors.
    if (writer == 0) {
        const bool written = store(false).writeString(Hive::Machine, kKitKey, "Version", "1.0.0").ok();
        ::_exit(written ? 0 : 1);
    }
    int status = -1;
    // WNOHANG makes each poll return at once; waitUntil gives up after its own limit.
    const bool ended = kit_test::waitUntil([&] { return ::waitpid(writer, &status, WNOHANG) == writer; });
    if (!ended) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, &status, 0);
        // The child is killed and reaped before the failure is reported.
        FAIL() << "a write of the machine hive waits on a lock that user " << kNobody << " holds (" << held << ")";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    EXPECT_EQ(store(false).readString(Hive::Machine, kKitKey, "Version", text), StatusCode::Ok);
    EXPECT_EQ(text, "1.0.0");
    // The new write kept the value that was there before.
    EXPECT_EQ(store(false).readString(Hive::Machine, kKitKey, "InstallPath", text), StatusCode::Ok);
    EXPECT_EQ(text, "/opt/kit");
}

TEST_F(SettingsStoreTest, EnvironmentMovesBothRootsExceptForTheService) {
    platform::ProcessOptions options;
    // The environment moves both roots into root_.
    options.environment = {{"VARNEL_REGISTRY_ROOT", root_}};
    struct Case {
        std::vector<std::string> args;
        bool moved;
    } cases[] = {
        {{SETTINGS_TEST_PEER, "roots"}, true},
        {{SETTINGS_TEST_PEER, "roots", "service"}, false},
    };
    for (const auto& c : cases) {
        platform::CapturedRun run;
        ASSERT_TRUE(platform::runAndCapture(c.args, run, options));
        ASSERT_TRUE(run.status.success()) << run.err;
        if (c.moved) {
            // The machine root on the first line, then the user root.
            EXPECT_EQ(run.out, root_ + "/machine\n" + root_ + "/user\n");
        } else {
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "/etc/varnel/registry");
            // No root under root_ at all, not even the user root.
            EXPECT_EQ(run.out.find(root_), std::string::npos) << run.out;
        }
    }
}

// Every variable that moves one of the kit's places for tests follows the rule of the hives' root.
TEST_F(SettingsStoreTest, EnvironmentOverridesAreIgnoredByTheService) {
    platform::ProcessOptions options;
    // A variable set to the empty string counts as not set.
    options.environment = {{"VARNEL_MOUNT_TABLE", root_ + "/mountinfo"}, {"VARNEL_EMPTY", ""}};
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{SETTINGS_TEST_PEER, "override", "VARNEL_MOUNT_TABLE"}, root_ + "/mountinfo\n"},
        {{SETTINGS_TEST_PEER, "override", "VARNEL_MOUNT_TABLE", "service"}, "(none)\n"},
        {{SETTINGS_TEST_PEER, "override", "VARNEL_EMPTY"}, "(none)\n"},
        {{SETTINGS_TEST_PEER, "override", "VARNEL_UNSET"}, "(none)\n"},
    };
    for (const auto& c : cases) {
        platform::CapturedRun run;
        ASSERT_TRUE(platform::runAndCapture(c.args, run, options));
        ASSERT_TRUE(run.status.success()) << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
}

TEST_F(SettingsStoreTest, AnotherSystemsRootHoldsItsMachineHiveExceptForTheService) {
    const std::string other = scratch_.makeDir("other");
    platform::ProcessOptions options;
    // The hive of the other system wins over the override.
    options.environment = {{"VARNEL_REGISTRY_ROOT", root_}, {platform::kSystemRootVariable, other + "/"}};
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture({SETTINGS_TEST_PEER, "roots"}, run, options));
    // The system root's trailing slash is dropped, and the machine hive lies below it; the first
    // line of output is the machine root.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), other + "/etc/varnel/registry\n");
    // The user root is not moved into root_ either.
    EXPECT_EQ(run.out.find(root_ + "/user"), std::string::npos) << run.out;
    ASSERT_TRUE(platform::runAndCapture({SETTINGS_TEST_PEER, "roots", "service"}, run, options));
    // The service ignores the system root as well.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "/etc/varnel/registry\n");
}

TEST_F(SettingsStoreTest, PathsOfAnotherSystemLieBelowItsRoot) {
    const std::string other = scratch_.makeDir("other");
    fs::create_directory_symlink(other, scratch_.file("link"));
    struct Case {
        std::optional<std::string> variable;
        std::string root;  // systemRoot()
    } cases[] = {{std::nullopt, ""}, {"/", ""}, {other, other}, {other + "//", other}, {scratch_.file("link"), other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(not set)"));
        // The variable is set, or unset for std::nullopt, only for this iteration.
        const kit_test::ScopedEnv variable(platform::kSystemRootVariable, c.variable);
        // Unset or "/" gives an empty root; trailing slashes are dropped; a link resolves to its
        // target, so "link" gives other.
        EXPECT_EQ(platform::systemRoot(), c.root);
        EXPECT_EQ(platform::underSystemRoot("/opt/discwright"), c.root + "/opt/discwright");
        EXPECT_EQ(platform::currentSettingsRoots().machine, c.root + "/etc/varnel/registry");
        if (c.root.empty()) {
            EXPECT_EQ(platform::withinSystemRoot("/opt/discwright"), "/opt/discwright");
            continue;
        }
        EXPECT_EQ(platform::withinSystemRoot(other + "/opt/discwright"), "/opt/discwright");
        EXPECT_EQ(platform::withinSystemRoot(other), "/");
        // other + "x" shares other's bytes but not a whole component, so the path is not within
        // the root.
        EXPECT_EQ(platform::withinSystemRoot(other + "x/opt"), "");  // whole components only
        EXPECT_EQ(platform::withinSystemRoot("/opt/discwright"), "");
        // Any non-empty system root counts as overriding the settings roots.
        EXPECT_TRUE(platform::settingsRootsOverridden());
    }
}

TEST_F(SettingsStoreTest, InProcessRootsApplyToDefaultStores) {
    platform::setSettingsRoots(roots_);
    EXPECT_TRUE(platform::settingsRootsOverridden());
    // A store made without roots takes the roots set in the process.
    platform::SettingsStore s;
    ASSERT_TRUE(s.writeString(Hive::User, kKitKey, "HostName", "devkit"));
    EXPECT_EQ(s.hiveFile(Hive::User), roots_.user + "/hive.reg");
    EXPECT_TRUE(fs::exists(roots_.user + "/hive.reg"));
    // Empty roots clear the in-process override, so the defaults come back.
    platform::setSettingsRoots({});
    EXPECT_NE(platform::currentSettingsRoots().machine, roots_.machine);
}

}  // namespace
