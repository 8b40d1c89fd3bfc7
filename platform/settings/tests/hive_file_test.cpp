#include "platform/settings/hive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/testing/scratch_dir.h"

using platform::SettingsValue;
using platform::ValueType;
namespace hive = platform::hive;

namespace {

SettingsValue text(std::string name, std::string data) {
    return {std::move(name), ValueType::String, std::move(data), 0};
}

SettingsValue number(std::string name, std::uint32_t n) { return {std::move(name), ValueType::Number, "", n}; }

// Key paths and value names and texts, in order, as a compact picture of the data.
std::string picture(const hive::HiveData& data) {
    std::string out;
    for (const auto& key : data.keys()) {
        out += (out.empty() ? "[" : " [") + key.path + "]";
        for (const auto& value : key.values())
            out += " " + value.name + "=" + value.data + std::to_string(value.number);
    }
    return out;
}

TEST(HiveFileTest, SerializeThenParseGivesTheSameData) {
    hive::HiveData data;
    const SettingsValue values[] = {
        text("Text", std::string("a\0b\x01\x7f\"\\", 7)),
        {"", ValueType::ExpandString, "%PATH%", 0},
        number("N", 0xFFFFFFFF),
        {"Empty", ValueType::Binary, "", 0},
        {"Bytes", ValueType::Binary, std::string("\x00\xff\x10", 3), 0},
    };
    for (const auto& value : values) data.setValue("Software\\Varnel", value);
    data.createKey("Platform\\Drives\\E");

    const hive::HiveData back = hive::parse(hive::serialize(data));
    ASSERT_EQ(back.keys().size(), 2u);
    EXPECT_EQ(back.keys()[1].path, "Platform\\Drives\\E");
    const std::vector<SettingsValue> read = back.keys()[0].values();
    ASSERT_EQ(read.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& b = read[i];
        EXPECT_EQ(values[i].name, b.name);
        EXPECT_EQ(values[i].type, b.type);
        EXPECT_EQ(values[i].data, b.data);
        EXPECT_EQ(values[i].number, b.number);
    }
}

// A value's name and text lie in the text the data was read from, or in the data's own store where
// escapes or an edit made them: they go with the data when it moves, and outlive the data it
// replaces.
TEST(HiveFileTest, ValuesGoWithTheirDataWhenItMovesOrReplacesOther) {
    hive::HiveData data = hive::parse("[K]\n@=sz:\"a\"\n");  // short enough to be held inside a string
    hive::HiveData escaped = hive::parse("[E]\n\"t\\tab\"=sz:\"one\\ntwo\"\n\"b\"=hex:00,ff\n\"p\"=sz:\"plain\"\n");
    escaped.setValue("E", text("Set", "after the read"));
    escaped.setValue("E", text("P", "changed"));
    data = std::move(escaped);
    hive::HiveData moved(std::move(data));
    const std::string expected =
        "[E] t\tab=one\ntwo0 b=" + std::string("\0\xff", 2) + "0 p=changed0 Set=after the read0";
    EXPECT_EQ(picture(moved), expected);
    EXPECT_EQ(picture(hive::parse(hive::serialize(moved))), expected);
    ASSERT_TRUE(hive::HiveData::findValue(moved.keys()[0], "SET"));
    EXPECT_EQ(hive::HiveData::findValue(moved.keys()[0], "SET")->data, "after the read");

    // NOLINTNEXTLINE(bugprone-use-after-move): what a hive moved away from does is the point here
    data.setValue("New", number("n", 1));  // the data moved away from is empty and takes edits
    EXPECT_EQ(picture(data), "[New] n=1");
    data = hive::parse("[K]\n@=sz:\"a\"\n");
    EXPECT_EQ(picture(data), "[K] =a0");
}

TEST(HiveFileTest, DamagedLinesAreSkippedDuplicatesKeepTheFirstAndAllComeBackUnchanged) {
    const std::string input =
        "\"Orphan\"=sz:\"before any key\"\n"
        "[K]\n"
        "\"a\"=dword:123456789\n"  // nine digits
        "\"b\"=hex:0\n"            // odd digit count
        "\"c\"=hex:01,\n"          // trailing comma
        "\"d\"=sz:\"bad \\q escape\"\n"
        "\"e\"=sz:\"x\" tail\n"
        "\"f\"=unknown:1\n"
        "\"ok\"=sz:\"first\"\n"
        "\"OK\"=sz:\"second\"\n"
        "[k]\n"
        "\"more\"=dword:1\n"
        "[unterminated\n"
        "\"lost\"=dword:2\n"
        "[ctl\x01key]\n"
        "[]";
    const hive::HiveData data = hive::parse(input);
    EXPECT_EQ(picture(data), "[K] ok=first0 more=1");
    EXPECT_EQ(hive::serialize(data), input);
}

TEST(HiveFileTest, LinesEndWithLfCrLfOrCrAndEachKeepsItsEnd) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const hive::HiveData data = hive::parse("# c" + end + "[K]" + end + "\"a\"=dword:1" + end + "\"b\"=sz:\"x\"");
        EXPECT_EQ(picture(data), "[K] a=1 b=x0") << testing::PrintToString(end);
    }
    // Mixed ends: an untouched line keeps its own end, a rewritten one too; new lines take the end
    // of the first line, and a last line without an end gets one before anything follows it.
    hive::HiveData data = hive::parse("[K]\r\n\"a\"=dword:1\r\"b\"=dword:2\n\"c\"=dword:3");
    data.setValue("k", number("B", 7));
    data.setValue("K", number("d", 4));
    EXPECT_EQ(hive::serialize(data),
              "[K]\r\n\"a\"=dword:1\r\"b\"=dword:00000007\n\"c\"=dword:3\r\n\"d\"=dword:00000004\r\n");
}

TEST(HiveFileTest, EditsTouchOnlyTheirOwnLines) {
    const std::string input =
        "# top\n"
        "\"orphan\"=sz:\"before any key\"\n"
        "[A]\n"
        "\"x\"=SZ:\"1\"\n"
        "; about y\n"
        "  \"y\"=sz:\"2\"  \n"
        "[B]\n"
        "\"z\"=sz:\"3\"\n"
        "junk\n"
        "\"Z\"=sz:\"repeat of z\"\n"
        "[bad\n"
        "\"w\"=sz:\"after a bad header\"\n"
        "[a]\n"
        "\"X\"=sz:\"repeat of x\"\n"
        "; last\n";
    struct Case {
        const char* what;
        std::function<void(hive::HiveData&)> edit;
        std::string expected;
        const char* picture;
    } cases[] = {
        {"the same value set again", [](hive::HiveData& d) { d.setValue("a", text("X", "1")); }, input,
         "[A] x=10 y=20 [B] z=30"},
        {"a value changed", [](hive::HiveData& d) { d.setValue("A", text("Y", "two")); },
         "# top\n\"orphan\"=sz:\"before any key\"\n[A]\n\"x\"=SZ:\"1\"\n; about y\n\"y\"=sz:\"two\"\n[B]\n"
         "\"z\"=sz:\"3\"\njunk\n\"Z\"=sz:\"repeat of z\"\n[bad\n\"w\"=sz:\"after a bad header\"\n[a]\n"
         "\"X\"=sz:\"repeat of x\"\n; last\n",
         "[A] x=10 y=two0 [B] z=30"},
        // Its repeat goes too, or it would come back as the value.
        {"a value deleted", [](hive::HiveData& d) { EXPECT_TRUE(d.deleteValue("A", "x")); },
         "# top\n\"orphan\"=sz:\"before any key\"\n[A]\n; about y\n  \"y\"=sz:\"2\"  \n[B]\n"
         "\"z\"=sz:\"3\"\njunk\n\"Z\"=sz:\"repeat of z\"\n[bad\n\"w\"=sz:\"after a bad header\"\n[a]\n; last\n",
         "[A] y=20 [B] z=30"},
        // Its values and their repeats go, or they would join the key before it; other lines stay.
        {"a key deleted",
         [](hive::HiveData& d) { EXPECT_EQ(d.deleteKeys([](const hive::Key& k) { return k.path == "B"; }), 1u); },
         "# top\n\"orphan\"=sz:\"before any key\"\n[A]\n\"x\"=SZ:\"1\"\n; about y\n  \"y\"=sz:\"2\"  \n"
         "junk\n[bad\n\"w\"=sz:\"after a bad header\"\n[a]\n\"X\"=sz:\"repeat of x\"\n; last\n",
         "[A] x=10 y=20"},
        // A new value follows the last line of its key, a new key the end of the file.
        {"values and a key added",
         [](hive::HiveData& d) {
             d.setValue("B", number("n", 1));
             d.setValue("A", number("m", 2));
             d.setValue("C", text("", "c"));
         },
         "# top\n\"orphan\"=sz:\"before any key\"\n[A]\n\"x\"=SZ:\"1\"\n; about y\n  \"y\"=sz:\"2\"  \n[B]\n"
         "\"z\"=sz:\"3\"\njunk\n\"Z\"=sz:\"repeat of z\"\n\"n\"=dword:00000001\n[bad\n"
         "\"w\"=sz:\"after a bad header\"\n[a]\n\"X\"=sz:\"repeat of x\"\n\"m\"=dword:00000002\n; last\n"
         "\n[C]\n@=sz:\"c\"\n",
         "[A] x=10 y=20 m=2 [B] z=30 n=1 [C] =c0"},
    };
    for (const auto& c : cases) {
        hive::HiveData data = hive::parse(input);
        c.edit(data);
        const std::string written = hive::serialize(data);
        EXPECT_EQ(written, c.expected) << c.what;
        EXPECT_EQ(picture(hive::parse(written)), c.picture) << c.what;
    }
}

TEST(HiveFileTest, AKeyThatComesBackGetsEveryValueInTheOrderOfTheFile) {
    // Many keys, one of which comes back again and again between the others, with its values
    // interleaved with comments and damaged lines.
    std::string file;
    std::string expected = "[Back]";
    for (int i = 0; i < 300; ++i) {
        file += "[Key " + std::to_string(i) + "]\n\"v\"=dword:" + std::to_string(i) + "\n";
        file += "[back]\n; a comment\n\"b" + std::to_string(i) + "\"=sz:\"" + std::to_string(i) + "\"\nnot a value\n";
        expected += " b" + std::to_string(i) + "=" + std::to_string(i) + "0";
    }
    file = "[Back]\n" + file;
    const hive::HiveData data = hive::parse(file);
    ASSERT_EQ(data.keys().size(), 301u);
    EXPECT_EQ(picture(data).substr(0, expected.size()), expected);
    const hive::Key* key = data.findKey("Key 299");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values().at(0).number, 0x299u);
    EXPECT_EQ(hive::serialize(data), file);
}

TEST(HiveFileTest, ANewHiveStartsWithAComment) {
    hive::HiveData data = hive::parse("");
    data.setValue("K", number("n", 10));
    EXPECT_EQ(hive::serialize(data),
              "# Settings hive. One [key] line per key, then its values: \"name\"=sz:\"text\", expand:\"text\", "
              "dword:hex number, hex:bytes.\n\n[K]\n\"n\"=dword:0000000a\n");
}

TEST(HiveFileTest, LoadReadsOnlyARegularFileAndNeverWaitsOnAPipe) {
    const kit_test::ScratchDir scratch("hive-load-");
    hive::HiveData data;
    EXPECT_TRUE(hive::load(scratch.file("missing.hive"), data));
    EXPECT_TRUE(hive::load(scratch.write("plain", "x") + "/below.hive", data));  // a file as a directory
    const platform::Status directory = hive::load(scratch.makeDir("dir.hive"), data);
    EXPECT_EQ(directory.code(), platform::StatusCode::InvalidArgument) << directory;
    EXPECT_EQ(directory.errorNumber(), EISDIR) << directory;
    // A pipe without a writer is refused at once, not waited on.
    const std::string fifo = scratch.file("fifo.hive");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(hive::load(fifo, data).code(), platform::StatusCode::InvalidArgument);
    const platform::Status written =
        hive::update(scratch.path(), fifo, 0600, 0700, [](hive::HiveData&) { return platform::Status(); });
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.message().find("cannot read " + fifo), std::string::npos) << written;
    hive::HiveData seven = hive::parse("");
    seven.setValue("K", number("n", 7));
    const std::string file = scratch.write("ok.hive", hive::serialize(seven));
    ASSERT_TRUE(hive::load(file, data));
    EXPECT_EQ(picture(data), "[K] n=7");
}

// The writers' lock is private to its owner, also beside a hive file that every user may read; a
// lock file that another user could open (and so hold for ever) stops the write with a reason.
TEST(HiveFileTest, TheWritersLockIsPrivateAndOneOthersCouldOpenIsRefused) {
    const kit_test::ScratchDir scratch("hive-lock-");
    const std::string file = scratch.file("hive.reg");
    const std::string lock = scratch.file(".writers.lock");
    const auto setN = [](std::uint32_t n) {
        return [n](hive::HiveData& data) {
            data.setValue("K", number("n", n));
            return platform::Status();
        };
    };
    ASSERT_TRUE(hive::update(scratch.path(), file, 0644, 0755, setN(1)).ok());
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    struct Case {
        const char* what;
        std::function<int()> spoil;  // 0 when done
        bool root;
    } cases[] = {
        {"readable by others", [&] { return ::chmod(lock.c_str(), 0604); }, false},
        {"writable by the group", [&] { return ::chmod(lock.c_str(), 0620); }, false},
        {"owned by another user", [&] { return ::chown(lock.c_str(), 4242, 4242); }, true},
    };
    std::uint32_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root && ::geteuid() != 0) continue;  // only root can give a file away
        ASSERT_EQ(c.spoil(), 0);
        const platform::Status refused = hive::update(scratch.path(), file, 0644, 0755, setN(99));
        EXPECT_EQ(refused.code(), platform::StatusCode::AccessDenied) << refused;
        EXPECT_NE(refused.message().find(".writers.lock"), std::string::npos) << refused;
        hive::HiveData data;
        ASSERT_TRUE(hive::load(file, data));
        EXPECT_EQ(picture(data), "[K] n=" + std::to_string(n));
        ASSERT_EQ(::unlink(lock.c_str()), 0);  // what the message asks for
        ++n;
        ASSERT_TRUE(hive::update(scratch.path(), file, 0644, 0755, setN(n)).ok());
    }
}

}  // namespace
