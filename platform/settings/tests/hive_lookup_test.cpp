/*
 * Checks that the partial lookup of one key answers exactly as a parse of the whole hive does.
 * HiveGenerator builds seeded, deliberately messy hive texts. For each one, hive::parse gives the
 * reference data, and every path that hive_reference::pathsToAsk yields is looked up two ways: in
 * the text, cut into pieces of several sizes, and from a written file. Each result is turned into
 * an Answer by fromLookup and compared with fromWholeData. Hand-written tests then cover one case
 * of each kind, a missing file against a directory, and the kMaxHiveBytes bound, both directly and
 * through SettingsStore.
 */
#include "platform/settings/hive_lookup.h"

#include "platform/settings/settings_store.h"
#include "platform/settings/tests/lookup_reference.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace hive = platform::hive;
using hive_reference::Answer;
using platform::Hive;
using platform::StatusCode;

namespace {

// A hive as people and damaged disks leave them: keys whose names differ only in case and repeat in
// several sections, paths with empty components and blanks, values that repeat a name in another
// case, damaged headers and values, comments, '[' inside values and every kind of line end.
class HiveGenerator {
public:
    // The seed fully decides the hive, so a failure reported with its seed can be reproduced by
    // building HiveGenerator(seed) again.
    explicit HiveGenerator(unsigned seed) : random_(seed) {}

    std::string hive() {
        std::string text;
        // Zero lines is possible and gives an empty hive; the guard on the last line's end relies
        // on `text.empty()` for that case.
        const int lines = pick(0, 120);
        for (int i = 0; i < lines; ++i) {
            text += line();
            // "\n" and "\r\n" each appear twice among the five choices, so each is picked two
            // times in five and a lone "\r" one time in five.
            text += pickOf({"\n", "\r\n", "\r", "\n", "\r\n"});
        }
        // pop_back removes one byte, so a hive whose last end was "\r\n" keeps a lone "\r" as its
        // last line end.
        if (pick(0, 3) == 0 && !text.empty()) text.pop_back();  // a last line without its end
        return text;
    }

private:
    // Both bounds are inclusive: pick(0, 3) yields one of four values, so `pick(0, 3) == 0` holds
    // about one time in four.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string pickOf(std::initializer_list<const char*> choices) {
        // The index runs from 0 to size - 1, so every entry of the initializer list can be chosen.
        return *(choices.begin() + pick(0, static_cast<int>(choices.size()) - 1));
    }
    std::string varied(std::string word) {
        for (char& c : word) {
            // About one letter in four changes case. A lower-case ASCII letter becomes upper case
            // by subtracting 32 ('a', 97, becomes 'A', 65); any other byte goes through toLower.
            if (pick(0, 3) == 0) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : platform::ascii::toLower(c);
        }
        return word;
    }

    std::string path() {
        std::string out;
        const int depth = pick(1, 4);
        // The seven names are indexed by pick(0, 6). "a]b" puts a closing bracket inside a
        // component and "x y" puts a blank inside one.
        static const char* const kNames[] = {"Software", "Varnel", "Discwright", "Drives", "E", "a]b", "x y"};
        for (int i = 0; i < depth; ++i) {
            // From the second component on there is always a separator. The first component gets a
            // leading one only one time in seven, and any separator is doubled one time in six,
            // which leaves an empty component.
            if (i > 0 || pick(0, 6) == 0) out += pick(0, 5) == 0 ? "\\\\" : "\\";
            out += varied(kNames[pick(0, 6)]);
        }
        // One path in seven ends with a trailing separator.
        if (pick(0, 6) == 0) out += "\\";
        return out;
    }

    // The empty name and the case variants let one key collect the same value name several times
    // in different spellings.
    std::string name() { return varied(pickOf({"HostName", "Path", "hostname", "N", ""})); }

    std::string line() {
        const std::string blanks = pick(0, 4) == 0 ? pickOf({" ", "\t", " \t "}) : "";
        // There are 14 outcomes. Well-formed headers take 3 of them, and cases 10 to 13 all fall
        // to the default plain string value.
        switch (pick(0, 13)) {
            case 0:
            case 1:
            // A well-formed header, sometimes with a blank after its closing bracket.
            case 2: return blanks + "[" + path() + "]" + (pick(0, 4) == 0 ? " " : "");
            case 3:
                // Damaged headers: unclosed, empty, only a separator, an extra closing bracket,
                // text after the bracket, a control byte inside, and text before the bracket.
                return blanks + pickOf({"[", "[]", "[\\]", "[Software\\Varnel", "[Software] x", "[Soft\x01ware]",
                                        "[Software\\Varnel]]", "x [Software]"});
            // Comments and blank lines never get the leading blanks.
            case 4: return pickOf({"# [Software\\Varnel]", "; comment", "", "   "});
            // The data looks like a section header, so a lookup that takes the header from inside
            // a quoted value gives a different answer than the whole parse.
            case 5: return blanks + "\"" + name() + "\"=sz:\"[Software\\Varnel]\"";
            // The dword data is sometimes not eight hex digits, too long, or not hex at all.
            case 6: return blanks + "\"" + name() + "\"=dword:" + pickOf({"0000000a", "1", "123456789", "zz"});
            // Hex data with a dangling comma, a single digit, or nothing at all.
            case 7: return blanks + "\"" + name() + "\"=hex:" + pickOf({"01,ff", "0", "01,", ""});
            case 8: return blanks + "@=expand:\"%HOME%\"";
            // A string value with an escape sequence that is not recognised.
            case 9: return blanks + "\"" + name() + "\"=sz:\"bad \\q\"";
            default: return blanks + "\"" + name() + "\"=sz:\"v" + std::to_string(pick(0, 99)) + "\"";
        }
    }

    // The only state the generator has: every pick draws from it in call order, so the calls must
    // be made in the same order for a seed to give the same hive.
    std::mt19937 random_;
};

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void; a
// failed lookup is still reported, and its partial result is then compared.
Answer lookedUpInText(const std::string& text, const std::string& path, std::size_t pieceSize) {
    hive::KeyLookup lookup;
    EXPECT_TRUE(hive::lookUpKeyInText(text, path, true, lookup, pieceSize));
    return hive_reference::fromLookup(lookup);
}

// 400 generated hives, in eight shards that run side by side: a lookup in pieces of one byte is
// slow under the sanitizers, and one test of them all would come near its time-out on a small machine.
constexpr unsigned kGeneratedHives = 400;
// 400 hives over 8 shards gives 50 seeds to each shard.
constexpr unsigned kShards = 8;

class GeneratedHives : public testing::TestWithParam<unsigned> {};

TEST_P(GeneratedHives, AnswerAsTheWholeParseDoes) {
    kit_test::ScratchDir scratch("hive-lookup-test");
    int compared = 0;
    // GetParam() is the shard number, so shard 0 takes seeds 1 to 50 and shard 7 takes seeds 351
    // to 400.
    const unsigned first = GetParam() * (kGeneratedHives / kShards) + 1;
    for (unsigned seed = first; seed < first + kGeneratedHives / kShards; ++seed) {
        const std::string text = HiveGenerator(seed).hive();
        const hive::HiveData whole = hive::parse(text);
        // The file is written once per seed and read for every path asked.
        const std::string file = scratch.write("hive.reg", text);
        for (const std::string& path : hive_reference::pathsToAsk(whole)) {
            const Answer expected = hive_reference::fromWholeData(whole, path);
            // Pieces of 1, 7 and 64 bytes, and the default size, make line ends, brackets and
            // quotes fall across piece boundaries at many different offsets.
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, hive::kLookupPieceSize}) {
                ASSERT_TRUE(hive_reference::sameAnswer(lookedUpInText(text, path, piece), expected))
                    << "seed " << seed << ", path \"" << path << "\", pieces of " << piece;
            }
            hive::KeyLookup lookup;
            // The same question asked of the file on disk, with 5 as the last argument.
            ASSERT_TRUE(hive::lookUpKey(file, path, true, lookup, 5));
            ASSERT_TRUE(hive_reference::sameAnswer(hive_reference::fromLookup(lookup), expected))
                << "seed " << seed << ", path " << path;
            ++compared;
        }
    }
    // Across 50 hives, more than 3000 comparisons is over 60 paths per hive on average, so a
    // generator that yields too few keys makes the shard fail.
    EXPECT_GT(compared, 3000) << "shard " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(HiveLookupTest, GeneratedHives, testing::Range(0u, kShards));

TEST(HiveLookupTest, ACaseOfEachKindGivesItsAnswer) {
    // The third header spells Varnel in other cases, with a doubled and a trailing separator, so
    // its values join the first section's key. "hostname" repeats HostName, and "[Other]" inside a
    // quoted value is not a header, while the indented "[Other]" line is. The value after the
    // unclosed header belongs to no key, and the last header has no line end.
    const std::string text =
        "[Software\\Varnel]\r\n"
        "\"HostName\"=sz:\"first\"\r\n"
        "[Software\\Varnel\\Discwright\\E]\r\n"
        "\"x\"=dword:00000001\r\n"
        "[software\\\\VARNEL\\]\r\n"
        "\"hostname\"=sz:\"repeat\"\r\n"
        "\"Path\"=sz:\"[Other]\"\r\n"
        "  [Other]\r\n"
        "\"HostName\"=sz:\"other\"\r\n"
        "[Software\\Varnel\r\n"
        "\"Lost\"=sz:\"after a damaged header\"\r\n"
        "[SOFTWARE\\varnel\\drives]";
    // The expected value names keep their first spelling once each. The children keep the spelling
    // of the header that first named them and are sorted ignoring case. "Software\\Var" is only a
    // prefix of a key's name, so that key is absent.
    struct Case {
        const char* path;
        bool present;
        std::vector<std::string> values;  // names
        std::vector<std::string> children;
    } cases[] = {
        {"Software\\Varnel", true, {"HostName", "Path"}, {"Discwright", "drives"}},
        {"SOFTWARE\\VARNEL", true, {"HostName", "Path"}, {"Discwright", "drives"}},
        {"Software", true, {}, {"Varnel"}},
        {"", true, {}, {"Other", "Software"}},
        {"Software\\Varnel\\Discwright", true, {}, {"E"}},
        {"Software\\Var", false, {}, {}},
        {"Other", true, {"HostName"}, {}},
    };
    for (const Case& c : cases) {
        hive::KeyLookup lookup;
        // Pieces of 16 bytes, so most of the lines here are split between two pieces.
        ASSERT_TRUE(hive::lookUpKeyInText(text, c.path, true, lookup, 16));
        EXPECT_EQ(lookup.present(), c.present) << c.path;
        std::vector<std::string> names;
        if (const hive::Key* key = lookup.key())
            for (const auto& value : key->values()) names.push_back(value.name);
        EXPECT_EQ(names, c.values) << c.path;
        EXPECT_EQ(std::vector<std::string>(lookup.children.begin(), lookup.children.end()), c.children) << c.path;
        // Each hand-written answer must also agree with the reference built from the whole parse.
        EXPECT_TRUE(hive_reference::sameAnswer(hive_reference::fromLookup(lookup),
                                               hive_reference::fromWholeData(hive::parse(text), c.path)))
            << c.path;
    }
}

TEST(HiveLookupTest, AMissingFileIsAnEmptyHiveAndADirectoryCannotBeRead) {
    kit_test::ScratchDir scratch("hive-lookup-test");
    hive::KeyLookup lookup;
    // Neither the directory nor the file exists: the lookup succeeds and finds no key.
    EXPECT_TRUE(hive::lookUpKey(scratch.file("none/hive.reg"), "Software", true, lookup));
    EXPECT_FALSE(lookup.present());
    // A directory where the file should be is not treated as missing: the lookup fails.
    EXPECT_FALSE(hive::lookUpKey(scratch.makeDir("hive.reg"), "Software", true, lookup));
}

TEST(HiveLookupTest, AFileAboveTheBoundIsTooLargeAndNamedOneAtTheBoundIsRead) {
    kit_test::ScratchDir scratch("hive-lookup-test");
    const std::string header = "[Software\\Varnel]\n\"HostName\"=sz:\"devkit\"\n";
    const std::string file = scratch.file("hive.reg");
    {
        // Blank lines up to the bound: the key is found; one byte more and the file is refused.
        std::ofstream out(file, std::ios::binary);
        out << header;
        // Padding is written 1 MiB at a time.
        const std::string blank(1u << 20, '\n');
        std::size_t written = header.size();
        while (written < hive::kMaxHiveBytes) {
            // The last chunk is clipped, so the file ends at exactly kMaxHiveBytes bytes, header
            // included.
            const std::size_t n = std::min(blank.size(), hive::kMaxHiveBytes - written);
            out.write(blank.data(), static_cast<std::streamsize>(n));
            written += n;
        }
        ASSERT_TRUE(out.good());
    }
    hive::KeyLookup lookup;
    // A file of exactly kMaxHiveBytes bytes is still read.
    ASSERT_TRUE(hive::lookUpKey(file, "Software\\Varnel", false, lookup));
    ASSERT_NE(lookup.key(), nullptr);
    { std::ofstream(file, std::ios::binary | std::ios::app) << "\n"; }
    const platform::Status refused = hive::lookUpKey(file, "Software\\Varnel", false, lookup);
    EXPECT_EQ(refused, StatusCode::HiveTooLarge);
    // The refusal message contains the file's path.
    EXPECT_NE(refused.message().find(file), std::string::npos) << refused.message();

    // Through the store: the read says which file is too large.
    const std::string user = scratch.makeDir("roots/user");
    // The too-large file becomes the user hive's file.
    ASSERT_EQ(std::rename(file.c_str(), (user + "/hive.reg").c_str()), 0);
    // The roots are given in the order machine, then user; the final true is the relaxed flag.
    const platform::SettingsStore store({scratch.makeDir("roots/machine"), user}, true);
    std::string value;
    const platform::Status read = store.readString(Hive::User, "Software\\Varnel", "HostName", value);
    EXPECT_EQ(read, StatusCode::HiveTooLarge);
    EXPECT_NE(read.message().find(user + "/hive.reg"), std::string::npos) << read.message();
    // keyExists gives no status, so the refused read shows here only as false.
    EXPECT_FALSE(store.keyExists(Hive::User, "Software\\Varnel"));
}

}  // namespace
