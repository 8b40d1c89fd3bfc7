#include "platform/ini/ini_profile.h"

#include "platform/tmpfile/temp_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace {

// A profile that exercises the rules: case, first occurrence, blanks, quotes, CR LF, numbers.
const char kProfile[] =
    "\xEF\xBB\xBF[General]\r\n"
    "DvdRoot = E:\\Games\\Root \r\n"
    "Placement=beg\r\n"
    "placement=end\r\n"
    "FstStart=0x20440\r\n"
    "FstEndAddress=0x80400000\r\n"
    "Negative=-5\r\n"
    "Decimal=  42abc\r\n"
    "Blank=\r\n"
    "Word=text\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "HalfQuoted=\"   \",32\r\n"
    "Mismatched=\"abc'\r\n"
    "Equals=a=b\r\n"
    "NoEqualsLine\r\n"
    "; Comment=1\r\n"
    "\r\n"
    "  [ Disk ID ]  trailing\n"
    "DiskNumber=0X1f\n"
    "[GENERAL]\n"
    "Late=1\n"
    "DvdRoot=second\n"
    "[Empty]\n"
    "[Last]\n"
    "NoNewline=end";

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto file = platform::TempFile::create("ini-test-");
        ASSERT_TRUE(file);
        ASSERT_EQ(::write(file->fd(), kProfile, sizeof kProfile - 1), static_cast<ssize_t>(sizeof kProfile - 1));
        file_ = std::move(*file);
    }
    const char* path() const { return file_.path().c_str(); }
    platform::TempFile file_;
};

TEST_F(IniProfileTest, StringReadsFollowTheProfileRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* defaultText;
        std::size_t size;
        const char* expected;
        std::size_t returned;
    } cases[] = {
        {"General", "DvdRoot", "", 260, "E:\\Games\\Root", 13},  // blanks around = and the value go
        {"general", "DVDROOT", "", 260, "E:\\Games\\Root", 13},  // names in any case
        {"General", "Placement", "", 260, "beg", 3},             // first occurrence of a key wins
        {"General", "Late", "none", 260, "none", 4},             // ...and of a section
        {"General", "Quoted", "", 260, "  spaced  ", 10},        // matching quotes go, inner blanks stay
        {"General", "Single", "", 260, "x", 1},
        {"General", "HalfQuoted", "", 260, "\"   \",32", 8},  // quotes not at both ends stay
        {"General", "Mismatched", "", 260, "\"abc'", 5},
        {"General", "Equals", "", 260, "a=b", 3},  // the first = splits
        {"General", "Blank", "dflt", 260, "", 0},  // present but empty: not the default
        {"General", "NoEqualsLine", "dflt", 260, "dflt", 4},
        {"General", "; Comment", "dflt", 260, "dflt", 4},
        {"General", "Missing", "default  ", 260, "default", 7},  // default loses trailing blanks
        {"General", "Missing", nullptr, 260, "", 0},             // null default is empty
        {"Nowhere", "DvdRoot", "d", 260, "d", 1},
        {"Disk ID", "DiskNumber", "", 260, "0X1f", 4},  // blanks inside the brackets go
        {"Last", "NoNewline", "", 260, "end", 3},       // last line without line end
        {"General", "DvdRoot", "", 5, "E:\\G", 4},      // cut to size-1
        {"General", "DvdRoot", "", 1, "", 0},
        {"General", "Missing", "abcdef", 4, "abc", 3},  // the default is cut too
    };
    // The file read once answers as the reads that parse it each time.
    const platform::ProfileFile profile(path());
    for (const auto& c : cases) {
        for (const bool once : {false, true}) {
            char buffer[300];
            std::memset(buffer, '#', sizeof buffer);
            const std::size_t n =
                once ? profile.getString(c.section, c.key, c.defaultText, buffer, c.size)
                     : platform::getProfileString(c.section, c.key, c.defaultText, buffer, c.size, path());
            EXPECT_EQ(n, c.returned) << c.section << "/" << c.key << " size " << c.size << " once " << once;
            EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key << " size " << c.size << " once " << once;
            EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer for " << c.key;
        }
    }
    char untouched = '#';
    EXPECT_EQ(platform::getProfileString("General", "DvdRoot", "", &untouched, 0, path()), 0u);
    EXPECT_EQ(profile.getString("General", "DvdRoot", "", &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST_F(IniProfileTest, NumberReadsFollowTheProfileRules) {
    struct Case {
        const char* section;
        const char* key;
        int defaultValue;
        unsigned expected;
    } cases[] = {
        {"General", "FstStart", 0, 0x20440},
        {"GENERAL", "fststart", 0, 0x20440},
        {"General", "FstEndAddress", 0, 0x80400000u},  // above INT_MAX
        {"Disk ID", "DiskNumber", 0, 0x1f},            // 0X and lower-case digits
        {"General", "Negative", 0, static_cast<unsigned>(-5)},
        {"General", "Decimal", 0, 42},  // digits up to the first other character
        {"General", "Word", 7, 0},      // present but no digits
        {"General", "Blank", 7, 7},     // empty value: the default
        {"General", "Missing", 99, 99},
        {"General", "Missing", -1, 0xFFFFFFFFu},
        {"Nowhere", "FstStart", 3, 3},
    };
    const platform::ProfileFile profile(path());
    for (const auto& c : cases) {
        EXPECT_EQ(platform::getProfileInt(c.section, c.key, c.defaultValue, path()), c.expected)
            << c.section << "/" << c.key;
        EXPECT_EQ(profile.getInt(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(IniProfileTest, ListsSectionsAndKeysWithTheCuttingRule) {
    // Section list: each name, a zero, one more zero; the first spelling of a repeated section.
    const char sections[] = "General\0Disk ID\0Empty\0Last\0";
    char buffer[100];
    std::size_t n = platform::getProfileString(nullptr, nullptr, nullptr, buffer, sizeof buffer, path());
    EXPECT_EQ(n, sizeof sections - 1);
    EXPECT_EQ(0, std::memcmp(buffer, sections, sizeof sections));

    // Cut: size-2 characters, then two zeros, returning size-2.
    std::memset(buffer, '#', sizeof buffer);
    n = platform::getProfileString(nullptr, nullptr, nullptr, buffer, 12, path());
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(0, std::memcmp(buffer, "General\0Di\0\0", 12));
    EXPECT_EQ(buffer[12], '#');

    // Key list of the first occurrence of the section, without lines that hold no key.
    const auto keys = platform::getProfileKeyNames("DISK ID", path());
    EXPECT_EQ(keys, std::vector<std::string>{"DiskNumber"});
    n = platform::getProfileString("Empty", nullptr, nullptr, buffer, sizeof buffer, path());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], '\0');
    const auto general = platform::getProfileKeyNames("general", path());
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general.front(), "DvdRoot");
    EXPECT_EQ(std::count(general.begin(), general.end(), "Late"), 0);
}

// A section of many keys, each given again later in another case and value: the file read once
// answers every key, and a key it lacks, as the reads that parse the file each time.
TEST(IniProfileFileTest, ManyKeysAnswerWithTheirFirstValues) {
    std::string text = "[CommandLine]\n";
    constexpr int kKeys = 1000;
    for (int i = 0; i < kKeys; ++i) text += "fa" + std::to_string(i) + "=\"x" + std::to_string(i) + ",32\"\n";
    for (int i = 0; i < kKeys; i += 7) text += "FA" + std::to_string(i) + "=later\n";
    auto file = platform::TempFile::create("ini-many-");
    ASSERT_TRUE(file);
    ASSERT_EQ(::write(file->fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const platform::ProfileFile profile(file->path().c_str());
    for (int i = 0; i <= kKeys; ++i) {
        const std::string key = (i % 2 ? "Fa" : "fa") + std::to_string(i);
        char once[32], each[32];
        const std::size_t n = profile.getString("commandline", key.c_str(), "none", once, sizeof once);
        EXPECT_EQ(
            n, platform::getProfileString("commandline", key.c_str(), "none", each, sizeof each, file->path().c_str()));
        EXPECT_STREQ(once, each) << key;
        EXPECT_STREQ(once, i < kKeys ? ("x" + std::to_string(i) + ",32").c_str() : "none") << key;
    }
}

TEST(IniProfileFileTest, MissingOrNonRegularFileAndOverlongLines) {
    char buffer[16];
    EXPECT_EQ(platform::getProfileString("S", "K", "dflt", buffer, sizeof buffer, "/nonexistent/x.ini"), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(platform::getProfileInt("S", "K", 12, "/nonexistent/x.ini"), 12u);
    EXPECT_EQ(platform::ProfileFile("/nonexistent/x.ini").getInt("S", "K", 12), 12u);

    // A directory, a pipe without a writer (never waited for) and a file whose read fails all
    // read as no file.
    auto scratch = platform::TempFile::create("ini-fifo-");
    ASSERT_TRUE(scratch);
    const std::string fifo = scratch->path() + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* path : {"/tmp", fifo.c_str(), "/proc/self/mem"}) {
        EXPECT_EQ(platform::getProfileInt("S", "K", 12, path), 12u) << path;
        EXPECT_EQ(platform::getProfileSectionNames(path).size(), 0u) << path;
    }
    ::unlink(fifo.c_str());

    // A line far longer than the reader keeps is cut, and the lines after it still count.
    auto file = platform::TempFile::create("ini-long-");
    ASSERT_TRUE(file);
    std::string text = "[S]\nLong=" + std::string(200000, 'x') + "\nAfter=ok\n";
    ASSERT_EQ(::write(file->fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(platform::getProfileString(std::string("S"), "After", "", file->path()), "ok");
    EXPECT_EQ(platform::getProfileString("S", "Long", "", buffer, sizeof buffer, file->path().c_str()), 15u);
    const platform::ProfileFile profile(file->path().c_str());
    EXPECT_EQ(profile.getString("S", "Long", "", buffer, sizeof buffer), 15u);
    EXPECT_EQ(profile.getString("S", "After", "", buffer, sizeof buffer), 2u);
}

}  // namespace
