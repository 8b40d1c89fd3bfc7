/*
 * Tests Tocforge, which writes the file list held in DvdFiles into the table file fst.bin. Each
 * test fills the list through Build or by hand, runs Tocforge on an output path and checks one of
 * three things: the bytes, the optional log, or the result code. The table read back is a run of
 * 12-byte big-endian entries, then a name table, then zero fill up to a multiple of 32. Each entry
 * holds a name word with a directory flag in the top byte, an offset or parent index, and a length
 * or end index. TearDown empties DvdFiles, so entries never leak into the next test.
 */
#include "imagebuild/Tocforge/tocforge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "imagebuild/Forgekit/disc_file.h"
#include "imagebuild/tests/build_fixture.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_size_limit.h"

namespace {

struct Entry {
    std::string name;
    uint32_t offset;
    uint32_t length;
};

// Turns every forward slash into a backslash, the separator the tests give entry names and most
// output paths in; "a/b" becomes "a\b".
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class TocforgeTest : public ::testing::Test {
protected:
    void TearDown() override { DvdFiles.Clear(); }

    // Fills DvdFiles, runs Tocforge and returns fst.bin.
    std::vector<uint8_t> Build(const std::vector<Entry>& entries, int* result = nullptr) {
        DvdFiles.Clear();
        for (const auto& e : entries) {
            auto file = std::make_unique<DiscFile>();
            // SetName takes a non-const pointer, so the name is copied into a local string rather
            // than taken from the const entry.
            std::string name = e.name;
            file->SetName(name.data());
            file->offset = e.offset;
            file->length = e.length;
            // release hands the object over to DvdFiles, which TearDown and the next Build empty.
            DvdFiles.Add(file.release());
        }
        int r = Tocforge(Backslashed(fst).c_str());
        // With `result` given, the caller checks the code itself, so an expected failure such as
        // CannotOpenFst raises no test error here.
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, TocforgeResult::Ok);
        return kit_test::readBytes(fst);
    }

    imagebuild_test::ScratchSettings settings;
    // Written with forward slashes; Build hands it to Tocforge backslashed.
    std::string fst = settings.Scratch().file("fst.bin");
};

// Serialises an expected table: each word as four big-endian bytes, then the names exactly as
// given (embedded NULs included, hence the s literals), then `fill` zeros. Example: {0x01000000,
// 0, 1} with "<root>" and its NUL and 13 zeros gives 12 + 7 + 13 = 32 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, const std::string& names, size_t fill) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), fill, 0);
    return out;
}

// Hand-checked tables: entry words, the name table, and the zero fill that ends each.
TEST_F(TocforgeTest, ExactBytesOfSmallTables) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<uint8_t> expected;
    };
    // Trace of the second case: the names keep input order (<root> at 0, a at 7, b at 9, x at 11,
    // c at 13), while the entries put root's files a and c before directory b. Its word 0x01000009
    // is the flag plus name offset 9, with parent 0 and end index 5. Five entries make 60 bytes,
    // the names 15 more, and 21 zeros end it at 96 = 3 × 32.
    const std::vector<Case> cases = {
        {"no entries: the root alone in 32 bytes", {}, Bytes({0x01000000, 0, 1}, "<root>\0"s, 13)},
        {"files of a directory come before its subdirectories",
         {{"a", 0x100, 1}, {"b\\x", 0x200, 2}, {"c", 0x300, 3}},
         Bytes({0x01000000, 0, 5, /*a*/ 7, 0x100, 1, /*c*/ 13, 0x300, 3, /*b*/ 0x01000009, 0, 5, /*x*/ 11, 0x200, 2},
               "<root>\0a\0b\0x\0c\0"s, 21)},
        {"directory markers alone still make their directories",
         {{"d\\.", 0, 0}, {"d\\e\\.", 0, 0}},
         Bytes({0x01000000, 0, 3, 0x01000007, 0, 3, 0x01000009, 1, 3}, "<root>\0d\0e\0"s, 17)},
        {"dot names: skipped in the root, files elsewhere; a trailing dot marks only below the root",
         {{".", 0, 0}, {".hidden", 1, 1}, {"end.", 2, 2}, {"s\\.cfg", 3, 3}, {"s\\dir.", 4, 4}},
         Bytes({0x01000000, 0, 4, /*end.*/ 7, 2, 2, /*s*/ 0x0100000C, 0, 4, /*.cfg*/ 14, 3, 3},
               "<root>\0end.\0s\0.cfg\0"s, 29)},
        {"equal names twice, directory names differing in case",
         {{"x", 1, 1}, {"x", 2, 2}, {"D\\f", 3, 3}, {"d\\f", 4, 4}},
         Bytes({0x01000000, 0, 7, 7, 1, 1, 9, 2, 2, 0x0100000B, 0, 5, 13, 3, 3, 0x0100000F, 0, 7, 17, 4, 4},
               "<root>\0x\0x\0D\0f\0d\0f\0"s, 25)},
        {"a table already a multiple of 32 gets 32 more zero bytes",
         {{std::string(32, 'n'), 9, 9}},
         Bytes({0x01000000, 0, 2, 7, 9, 9}, "<root>\0"s + std::string(32, 'n') + "\0"s, 32)},
        {"a name byte 0xFF is copied like any other",
         {{"\xFF", 5, 6}},
         Bytes({0x01000000, 0, 2, 7, 5, 6}, "<root>\0\xFF\0"s, 31)},
    };
    // Build clears DvdFiles first, so the entries of one case never reach the next.
    for (const auto& c : cases) {
        EXPECT_EQ(Build(c.entries), c.expected) << c.what;
    }
}

TEST_F(TocforgeTest, WritesTheLogOnlyWhenAsked) {
    const std::string log = settings.Scratch().file("fst.log");
    // Unset first, so a value left in the environment cannot turn the log on for the no-log half.
    kit_test::unsetEnv("KVX_FST_LOG");
    Build({{"a", 0x10, 0x20}});
    EXPECT_FALSE(std::filesystem::exists(log));

    kit_test::setEnv("KVX_FST_LOG", "");  // presence alone turns it on
    Build({{"a", 0x10, 0x20}, {"d\\b", 0x1234, 5}});
    // Unset before the comparison, so a failing expectation leaves no log switch on for later
    // tests.
    kit_test::unsetEnv("KVX_FST_LOG");
    // The log prints numbers in hexadecimal: offset 0x10 shows as 10 and name offset 11 as b. A
    // directory's row shows its parent and end index, so d has parent 0 and next entry 4.
    const std::string expected =
        "entry   is  strtbl   offset/    length/  entry name from\n"
        "index  dir  offset   parent       next   string table\n" +
        std::string(62, '-') + "\n" +
        "    0   1                  0          4  <root>\n"
        "    1            7        10         20  a\n"
        "    2   1        9         0          4  d\n"
        "    3            b      1234          5  b\n";
    EXPECT_EQ(kit_test::readFile(log), expected);
}

TEST_F(TocforgeTest, TheLogOfANativePathLiesBesideTheTable) {
    // Native paths (no backslash) as well, and a path whose last separator is a slash after
    // backslashes: the log lands in the table's directory.
    for (const std::string dir : {"native", "mixed"}) {
        const std::string made = settings.Scratch().makeDir(dir);
        // For "mixed" only the directory part is backslashed before "/fst.bin" is appended, so the
        // last separator is a slash after backslashes.
        const std::string fst = (dir == "mixed" ? Backslashed(made) : made) + "/fst.bin";
        kit_test::setEnv("KVX_FST_LOG", "1");
        DvdFiles.Clear();
        // With DvdFiles empty the table holds the root alone; only where the table and the log
        // land is checked.
        const int result = Tocforge(fst.c_str());
        kit_test::unsetEnv("KVX_FST_LOG");
        EXPECT_EQ(result, TocforgeResult::Ok) << fst;
        EXPECT_TRUE(std::filesystem::exists(made + "/fst.bin")) << fst;
        // rfind with position 0 returns 0 only when the log starts with the header.
        EXPECT_EQ(kit_test::readFile(made + "/fst.log").rfind("entry   is  strtbl", 0), 0u) << fst;
    }
}

TEST_F(TocforgeTest, ReportsAnOutputThatCannotBeWritten) {
    // The directory "absent" is never made, so opening the table inside it fails.
    std::string missingDir = settings.Scratch().file("absent/fst.bin");
    DvdFiles.Clear();
    EXPECT_EQ(Tocforge(Backslashed(missingDir).c_str()), TocforgeResult::CannotOpenFst);
    if (std::filesystem::exists("/dev/full")) {
        // A device is no table file: it is refused before anything is written into it.
        EXPECT_EQ(Tocforge("\\dev\\full"), TocforgeResult::CannotOpenFst);
    }
    // A write that fails (past a file-size limit, for root as for anyone) surfaces when the stream
    // is flushed.
    int result = TocforgeResult::Ok;
    {
        // Sixteen bytes cannot hold two files' entries (36 bytes) plus names; the limit is lifted
        // when this block ends, before the result is checked.
        const kit_test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        Build({{"a", 0x10, 0x20}, {"b", 0x30, 0x20}}, &result);
    }
    EXPECT_EQ(result, TocforgeResult::CannotOpenFst);
}

// Decodes fst.bin back into paths and checks the structure for random trees.
TEST_F(TocforgeTest, RandomTreesDecodeToTheirEntries) {
    // Eight fixed seeds make the random trees the same on every run.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        // "Data" and "data" differ only in case and must stay separate directories; "x y" brings a
        // space into names.
        const std::vector<std::string> parts = {"a", "b", "Data", "data", "x y", "levels", "z"};
        std::vector<Entry> entries;
        // A multiset, because one path can be drawn twice with its own offset and length, and both
        // entries must come out.
        std::multiset<std::tuple<std::string, uint32_t, uint32_t>> expectedFiles;
        std::set<std::string> expectedDirs;
        // Draws 1 to 60 entries, each 0 to 3 directories deep.
        int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            int depth = static_cast<int>(random() % 4);
            std::string dir;
            for (int d = 0; d < depth; ++d) dir += (d ? "\\" : "") + parts[random() % parts.size()];
            // Records each ancestor of `dir`: for "a\b\z" the cuts give "a" and "a\b", and the
            // next line adds the full path.
            for (size_t cut = dir.find('\\'); cut != std::string::npos; cut = dir.find('\\', cut + 1))
                expectedDirs.insert(dir.substr(0, cut));
            if (!dir.empty()) expectedDirs.insert(dir);
            // One nonempty directory in five gets only a marker entry, which makes the directory
            // but no file.
            if (!dir.empty() && random() % 5 == 0) {
                entries.push_back({dir + "\\.", 0, 0});
                continue;
            }
            // Only f0.bin to f19.bin, so paths often repeat.
            std::string name = "f" + std::to_string(random() % 20) + ".bin";
            std::string path = dir.empty() ? name : dir + "\\" + name;
            uint32_t offset = static_cast<uint32_t>(random()), length = static_cast<uint32_t>(random() % 100000);
            entries.push_back({path, offset, length});
            expectedFiles.insert({path, offset, length});
        }
        const auto bytes = Build(entries);
        ASSERT_EQ(bytes.size() % 32, 0u);
        using imagebuild_test::Be32;
        // The root's third word is the entry count, and the names begin right after count × 12
        // bytes.
        const uint32_t total = Be32(bytes, 8);
        const size_t tableStart = total * 12;
        ASSERT_LE(tableStart, bytes.size());
        auto nameAt = [&](uint32_t offset) {
            // Masking off the top byte, the directory flag, leaves the 24-bit name offset.
            size_t at = tableStart + (offset & 0x00FFFFFF);
            EXPECT_LT(at, bytes.size());
            return std::string(reinterpret_cast<const char*>(&bytes[at]));
        };
        EXPECT_EQ(nameAt(0), "<root>");
        // Walk: each directory's range [index+1, next) holds its files first, then subtrees.
        std::multiset<std::tuple<std::string, uint32_t, uint32_t>> files;
        std::set<std::string> dirs;
        // Parallel stacks of open directories: each directory's end index and path, its own index
        // (the parent word its children must carry), and whether a subdirectory has appeared in
        // it. The root spans the whole table.
        std::vector<std::pair<uint32_t, std::string>> open{{total, ""}};
        std::vector<uint32_t> dirIndex{0};
        std::vector<bool> sawSubdir{false};
        for (uint32_t i = 1; i < total; ++i) {
            while (i >= open.back().first) open.pop_back(), dirIndex.pop_back(), sawSubdir.pop_back();
            const uint32_t w0 = Be32(bytes, i * 12), w1 = Be32(bytes, i * 12 + 4), w2 = Be32(bytes, i * 12 + 8);
            const std::string& parent = open.back().second;
            std::string path = (parent.empty() ? "" : parent + "\\") + nameAt(w0);
            // A nonzero top byte marks a directory. Its parent word must name the enclosing
            // directory, and its end must lie after it and within the enclosing range.
            if (w0 >> 24) {
                EXPECT_EQ(w1, dirIndex.back()) << path;
                EXPECT_GT(w2, i);
                EXPECT_LE(w2, open.back().first);
                dirs.insert(path);
                sawSubdir.back() = true;
                open.push_back({w2, path});
                dirIndex.push_back(i);
                sawSubdir.push_back(false);
            } else {
                // Once a subdirectory has appeared, a file in the same directory breaks the
                // files-first order.
                EXPECT_FALSE(sawSubdir.back()) << "a file after a subdirectory: " << path;
                files.insert({path, w1, w2});
            }
        }
        EXPECT_EQ(files, expectedFiles) << "seed " << seed;
        EXPECT_EQ(dirs, expectedDirs) << "seed " << seed;
        // The zero fill: everything after the last name is zero, 1 to 32 bytes of it.
        size_t end = tableStart;
        // Names are packed with one NUL each, so summing their lengths plus one finds where the
        // fill begins. The ASSERT_LT then requires at least one zero byte, as in the case where a
        // multiple of 32 gets 32 more.
        for (uint32_t i = 0; i < total; ++i) end += nameAt(Be32(bytes, i * 12)).size() + 1;
        ASSERT_LT(end, bytes.size());
        EXPECT_LE(bytes.size() - end, 32u);
        EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(end), bytes.end(), [](uint8_t b) { return b == 0; }));
    }
}

}  // namespace
