#include "platform/text/ascii.h"

#include "platform/text/tests/turkish_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace platform::ascii;

struct Pair {
    const char* a;
    const char* b;
    int order;  // sign of compareIgnoringCase(a, b)
};

// "\xC9"/"\xE9" are E acute in upper and lower case in Latin-1, "\xDD"/"\xFD" dotted and dotless I
// in ISO-8859-9: bytes above 127 never fold.
const Pair kPairs[] = {
    {"", "", 0},
    {"FileRevision", "filerevision", 0},
    {"[USERFILES]", "[UserFiles]", 0},
    {"abc", "abd", -1},
    {"ABD", "abc", 1},
    {"ab", "abc", -1},
    {"", "a", -1},
    {"\xC9", "\xE9", -1},
    {"\xDD", "i", 1},
    {"I", "\xFD", -1},
    {"z", "\x80", -1},  // unsigned: 0x80 sorts after every ASCII byte
    {"Z", "_", 1},      // folded first: 'z' (0x7A) is above '_' (0x5F), 'Z' (0x5A) is not
    {"@", "`", -1},     // neighbours of the letters do not fold
    {"[", "{", -1},
};

int sign(int v) { return (v > 0) - (v < 0); }

void expectPairs() {
    for (const auto& p : kPairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + p.b);
        EXPECT_EQ(sign(compareIgnoringCase(p.a, p.b)), p.order);
        EXPECT_EQ(sign(compareIgnoringCase(p.b, p.a)), -p.order);
        EXPECT_EQ(equalIgnoringCase(p.a, p.b), p.order == 0);
        EXPECT_EQ(lessIgnoringCase(p.a, p.b), p.order < 0);
    }
}

TEST(AsciiText, CompareEqualAndLess) { expectPairs(); }

TEST(AsciiText, PrefixSuffixAndFind) {
    EXPECT_TRUE(startsWithIgnoringCase("UserFiles=a.bin", "userfiles"));
    EXPECT_TRUE(startsWithIgnoringCase("x", ""));
    EXPECT_FALSE(startsWithIgnoringCase("use", "user"));
    EXPECT_FALSE(startsWithIgnoringCase("\xC9t\xC9", "\xE9t"));
    EXPECT_TRUE(endsWithIgnoringCase("VXQ.DLL", ".dll"));
    EXPECT_FALSE(endsWithIgnoringCase("dll", ".dll"));

    struct Find {
        const char* text;
        const char* needle;
        std::size_t from;
        std::size_t at;
    };
    const std::size_t npos = std::string_view::npos;
    const Find finds[] = {
        {"-DvdRoot=E:\\", "dvdroot", 0, 1},
        {"drDR", "DR", 1, 2},
        {"abc", "", 3, 3},
        {"abc", "", 4, npos},
        {"ab", "abc", 0, npos},
        {"a\xC9", "\xE9", 0, npos},
        {"aaab", "AAB", 0, 1},
        {"abc", "c", 9, npos},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(std::string(f.text) + " / " + f.needle);
        EXPECT_EQ(findIgnoringCase(f.text, f.needle, f.from), f.at);
    }
}

TEST(AsciiText, FoldingChangesLettersOnly) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(toLower(ch), upper ? static_cast<char>(c + 32) : ch) << c;
        EXPECT_EQ(toUpper(ch), lower ? static_cast<char>(c - 32) : ch) << c;
    }
    EXPECT_EQ(lowerCopy("MAIN.DOL\xC9"), "main.dol\xC9");
    // A UTF-16 unit folds the same way: letters beyond ASCII (E acute, the dotted capital and the
    // dotless small i, the fullwidth A and a) stand for themselves.
    for (char16_t c = 0; c < 0x180; ++c) {
        const bool upper = c >= u'A' && c <= u'Z';
        const bool lower = c >= u'a' && c <= u'z';
        EXPECT_EQ(toLower(c), upper ? static_cast<char16_t>(c + 32) : c) << static_cast<int>(c);
        EXPECT_EQ(toUpper(c), lower ? static_cast<char16_t>(c - 32) : c) << static_cast<int>(c);
    }
    for (const char16_t c : {u'\uFF21', u'\uFF41'}) {
        EXPECT_EQ(toLower(c), c);
        EXPECT_EQ(toUpper(c), c);
    }
}

// The blank and space classes are those of the C library in the "C" locale, byte for byte.
TEST(AsciiText, BlanksAndSpacesAreThoseOfTheCLocale) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        EXPECT_EQ(isBlank(ch), std::isblank(c) != 0) << c;
        EXPECT_EQ(isSpace(ch), std::isspace(c) != 0) << c;
    }
    const struct {
        const char* text;
        const char* blanksTrimmed;
        const char* spaceTrimmed;
    } cases[] = {
        {" \t key = v \t", "key = v", "key = v"},
        {"\r\n key \v\f\r\n", "\r\n key \v\f\r\n", "key"},
        {" \t ", "", ""},
        {"", "", ""},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimBlanks(c.text), c.blanksTrimmed) << c.text;
        EXPECT_EQ(trimSpace(c.text), c.spaceTrimmed) << c.text;
    }
}

TEST(AsciiText, OrdersContainersAndFindsByView) {
    std::map<std::string, int, LessIgnoringCase> byName{{"Beta", 2}, {"alpha", 1}};
    EXPECT_FALSE(byName.emplace("BETA", 3).second);
    const auto hit = byName.find(std::string_view("ALPHA"));
    ASSERT_NE(hit, byName.end());
    EXPECT_EQ(hit->second, 1);

    std::vector<std::string> names{"b", "\xE9", "A", "_", "C"};
    std::sort(names.begin(), names.end(), LessIgnoringCase());
    EXPECT_EQ(names, (std::vector<std::string>{"_", "A", "b", "C", "\xE9"}));
}

// A table that picks its slot with the low bits of the hash must tell apart names that differ
// only in the high bits of one byte ('1' 0x31 and 'q' 0x71), and find a std::string key by view.
TEST(AsciiText, HashesSpreadHighBitsAndFindByView) {
    std::set<std::size_t> lowIgnoringCase, lowExact;
    for (int high = 0; high < 16; ++high) {
        const std::string name = std::string("name") + static_cast<char>(high << 4 | 1) + ".bin";
        lowIgnoringCase.insert(HashIgnoringCase{}(name)&15);
        lowExact.insert(HashExact{}(name)&15);
    }
    EXPECT_GE(lowIgnoringCase.size(), 8u);
    EXPECT_GE(lowExact.size(), 8u);
    EXPECT_EQ(HashIgnoringCase{}("Main.DOL"), HashIgnoringCase{}("mAIN.dol"));

    std::unordered_map<std::string, int, HashIgnoringCase, EqualIgnoringCase> folded{{"Main.dol", 1}};
    EXPECT_EQ(folded.find(std::string_view("MAIN.DOL"))->second, 1);
    std::unordered_map<std::string, int, HashExact, std::equal_to<>> exact{{"Main.dol", 1}};
    EXPECT_NE(exact.find(std::string_view("Main.dol")), exact.end());
    EXPECT_EQ(exact.find(std::string_view("MAIN.DOL")), exact.end());
}

// The hash folds a letter at any place of its word, and only letters: a text hashes as its folded
// form, and texts whose folded forms differ in one byte hash apart.
TEST(AsciiText, HashFoldsEveryLetterAtEveryPlaceAndNothingElse) {
    for (std::size_t length = 1; length <= 17; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::set<std::size_t> hashes;
            std::set<std::string> folded;
            for (int c = 0; c < 256; ++c) {
                std::string text(length, 'm');
                text[at] = static_cast<char>(c);
                std::string lower = text;
                lower[at] = toLower(text[at]);
                EXPECT_EQ(HashIgnoringCase{}(text), HashIgnoringCase{}(lower)) << c << " at " << at;
                hashes.insert(HashIgnoringCase{}(text));
                folded.insert(lower);
            }
            EXPECT_EQ(hashes.size(), folded.size()) << "length " << length << ", place " << at;
        }
    }
}

// The standard functions give way under this locale; the helpers give the same answers as
// under "C".
TEST(AsciiText, SameAnswersUnderATurkishLocale) {
    platform::testing::TurkishLocale locale;
    ASSERT_EQ(locale.problem(), "");
    ASSERT_NE(std::tolower('I'), 'i');
    ASSERT_EQ(std::tolower(0xDD), 'i');

    expectPairs();
    EXPECT_TRUE(equalIgnoringCase("MAIN.DOL", "main.dol"));
    EXPECT_TRUE(endsWithIgnoringCase("VXQ.DLL", ".dll"));
    EXPECT_EQ(findIgnoringCase("-FILEALIGNMENT", "filealignment"), 1u);
    EXPECT_EQ(toLower('I'), 'i');
    EXPECT_EQ(toUpper('i'), 'I');
    EXPECT_EQ(lowerCopy("IMAGE"), "image");
    EXPECT_EQ(trimSpace("\xA0x\xA0"), "\xA0x\xA0");  // no locale makes 0xA0 a space here
}

}  // namespace
