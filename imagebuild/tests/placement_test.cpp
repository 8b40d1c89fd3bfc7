/*
 * Tests PlaceUserFiles. Place builds a file list and an extension alignment table from plain
 * values, gathers warnings in a memory stream, and returns each file's offset together with the
 * settings as placing changed them. Placement 1 places files forward from UserStart, or from past
 * the FST when UserStart is 0. Placement 0 places them backwards from UserStart, or from the end
 * of the disc. The cases cover alignment, the game application's offset, locale independence, and
 * files that run past the disc.
 */
#include "imagebuild/Imgforge/placement.h"

#include "platform/text/tests/turkish_locale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace imagebuild;

namespace {

struct File {
    const char* name;
    uint32_t length;
    uint32_t alignment;
};

struct Placed {
    std::vector<uint32_t> offsets;
    BuildSettings settings;
    std::string warnings;
};

// Settings are taken by value, so userStart, userLength and gameAppOffset as PlaceUserFiles sets
// them come back in the returned copy.
Placed Place(BuildSettings settings, const std::vector<File>& files,
             const std::vector<std::pair<std::string, uint32_t>>& table = {}) {
    AlignmentTable alignments;
    for (const auto& [ext, a] : table) alignments.Add(ext, a);
    DiscFileList list;
    for (const File& f : files) {
        auto entry = std::make_unique<MappedDiscFile>();
        entry->SetName(const_cast<char*>(f.name));
        entry->length = f.length;
        entry->alignment = f.alignment;
        list.Add(entry.release());
    }
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream fills in buffer and size only on fflush or fclose, so the stream is closed
    // before they are read.
    FILE* warnings = open_memstream(&buffer, &size);
    PlaceUserFiles(settings, alignments, list, warnings);
    std::fclose(warnings);
    const std::unique_ptr<char, decltype(&std::free)> text(buffer, &std::free);  // the stream's bytes
    Placed placed{{}, settings, std::string(text.get(), size)};
    // Offsets are collected in list order, which is the order of the files given.
    for (DiscFileIterator it(list); !it.IsDone(); it.Next()) placed.offsets.push_back(it.CurrentItem()->offset);
    return placed;
}

// Placement 1 places forward, and fstStart matters only when UserStart is 0.
BuildSettings Beg(uint32_t userStart, uint32_t fstStart) {
    BuildSettings s;
    s.placement = 1;
    s.userStart = userStart;
    s.fstStart = fstStart;
    return s;
}

BuildSettings End(uint32_t userStart) {
    BuildSettings s;
    s.placement = 0;
    s.userStart = userStart;
    return s;
}

TEST(Placement, FromTheBeginning) {
    struct Case {
        const char* what;
        BuildSettings settings;
        std::vector<File> files;
        std::vector<std::pair<std::string, uint32_t>> table;
        std::vector<uint32_t> offsets;
        uint32_t userStart, userLength;
    };
    // With UserStart 0 the files start 0x40000 past FstStart.
    const uint32_t base = 0x20440 + 0x40000;  // 0x60440, a multiple of 32
    // A start that is already aligned moves on by a whole alignment. From 0x1000 with alignment
    // 0x800, a.bxe goes to 0x1800, ends at 0x1801, and b.bxe is aligned up to 0x2000, so
    // userLength is 0x2001 - 0x1000 = 0x1001. The directory marker moves 0x1001 up to 0x1020 and
    // takes no space, giving a length of 0x20.
    for (const Case& c : std::vector<Case>{
             {"an aligned start moves on by a whole alignment",
              Beg(0, 0x20440),
              {{"a.bin", 0x10, 32}},
              {},
              {base + 32},
              base,
              32 + 0x10},
             {"no alignment packs the files",
              Beg(0, 0x20440),
              {{"a", 3, 0}, {"b", 5, 0}},
              {},
              {base, base + 3},
              base,
              8},
             {"a given UserStart is the start",
              Beg(0x100000, 0x20440),
              {{"a", 1, 0}, {"b", 1, 4}},
              {},
              {0x100000, 0x100004},
              0x100000,
              5},
             {"a directory marker aligns and takes no space",
              Beg(0x1001, 0),
              {{"d\\.", 0, 32}, {"x", 1, 0}},
              {},
              {0x1020, 0x1020},
              0x1001,
              0x20},
             {"the table's extension beats the file's own, later entries win",
              Beg(0x1000, 0),
              {{"a.bxe", 1, 0}, {"b.bxe", 1, 2}},
              {{"bxe", 0x100}, {"bxe", 0x800}},
              {0x1800, 0x2000},
              0x1000,
              0x1001},
             {"extensions match case-sensitively",
              Beg(0x1000, 0),
              {{"a.BXE", 1, 2}},
              {{"bxe", 0x800}},
              {0x1002},
              0x1000,
              3},
             {"a name without a dot keeps its own alignment",
              Beg(0x1000, 0),
              {{"dir\\noext", 1, 8}},
              {{"", 0x800}},
              {0x1008},
              0x1000,
              9},
         }) {
        Placed p = Place(c.settings, c.files, c.table);
        EXPECT_EQ(p.offsets, c.offsets) << c.what;
        EXPECT_EQ(p.settings.userStart, c.userStart) << c.what;
        EXPECT_EQ(p.settings.userLength, c.userLength) << c.what;
        EXPECT_EQ(p.warnings, "") << c.what;
    }
}

TEST(Placement, FromTheEnd) {
    // The disc end the backward cases measure to.
    const uint32_t end = 0x57058000;
    struct Case {
        const char* what;
        BuildSettings settings;
        std::vector<File> files;
        std::vector<uint32_t> offsets;
        uint32_t userStart;
    };
    // Going backwards, b sits at its 0x8000 alignment below the end and a sits directly below b.
    // From UserStart 0x100000, b goes to 0x100000 - 0x40 and a sits 0x10 lower, so userStart
    // becomes 0x100000 - 0x50.
    for (const Case& c : std::vector<Case>{
             {"the last file sits below the end at its alignment",
              End(0),
              {{"a", 0x100, 0}, {"b", 0x1000, 0x8000}},
              {end - 0x8000 - 0x100, end - 0x8000},
              end - 0x8000 - 0x100},
             {"a given UserStart is where placing starts",
              End(0x100000),
              {{"a", 0x10, 0}, {"b", 0x20, 0x40}},
              {0x100000 - 0x40 - 0x10, 0x100000 - 0x40},
              0x100000 - 0x50},
         }) {
        Placed p = Place(c.settings, c.files);
        EXPECT_EQ(p.offsets, c.offsets) << c.what;
        EXPECT_EQ(p.settings.userStart, c.userStart) << c.what;
        EXPECT_EQ(p.settings.userLength, end - c.userStart) << c.what;  // measured to the end of the disc
        EXPECT_EQ(p.warnings, "") << c.what;
        // Every file ends at or before the start of the one after it.
        for (size_t i = 0; i + 1 < c.files.size(); ++i)
            EXPECT_LE(p.offsets[i] + c.files[i].length, p.offsets[i + 1]) << c.what;
    }
}

// The name matches without regard to case. Going forward, the first match is main.dol at 0x1000 +
// 0x10 = 0x1010.
TEST(Placement, GameAppOffsetFromTheFirstMatchMet) {
    BuildSettings s = Beg(0x1000, 0);
    s.gameApp = "MAIN.DOL";
    Placed p = Place(s, {{"a", 0x10, 0}, {"main.dol", 0x10, 0}, {"Main.Dol", 0x10, 0}});
    EXPECT_EQ(p.settings.gameAppOffset, 0x1010u);

    BuildSettings e = End(0);
    e.gameApp = "main.dol";
    p = Place(e, {{"main.dol", 0x10, 0}, {"MAIN.DOL", 0x10, 0}});
    EXPECT_EQ(p.settings.gameAppOffset, p.offsets[1]);  // walking backwards meets the last first

    // With no match, the gameAppOffset set beforehand is left as it was.
    BuildSettings none = Beg(0x1000, 0);
    none.gameApp = "absent";
    none.gameAppOffset = 0x1234;
    EXPECT_EQ(Place(none, {{"a", 1, 0}}).settings.gameAppOffset, 0x1234u);
}

// A host program that sets its locale from the environment (the graphical editor does) must find
// the same game application: folding stays ASCII under a Turkish locale too.
TEST(Placement, GameAppMatchDoesNotDependOnTheLocale) {
    platform::testing::TurkishLocale locale;
    ASSERT_EQ(locale.problem(), "");
    BuildSettings s = Beg(0x1000, 0);
    s.gameApp = "MAIN.DOL";
    EXPECT_EQ(Place(s, {{"a", 0x10, 0}, {"main.dol", 0x10, 0}}).settings.gameAppOffset, 0x1010u);
    s.gameApp = "MA\xDDN.DOL";  // dotted capital I in ISO-8859-9, which that locale folds to 'i'
    // A leftover 0x1234 shows that this name matches nothing.
    s.gameAppOffset = 0x1234;
    EXPECT_EQ(Place(s, {{"main.dol", 0x10, 0}}).settings.gameAppOffset, 0x1234u);
}

TEST(Placement, FilesPastTheDiscAreReportedWithoutWrapping) {
    // small ends at 0x57001000, inside the disc. huge.bin and every file after it are reported.
    // Offsets wrap in 32 bits, and userLength is 0x1000 + 0x80000000 + 1.
    Placed p = Place(Beg(0x57000000, 0), {{"small", 0x1000, 0}, {"huge.bin", 0x80000000, 0}, {"after", 1, 0}});
    EXPECT_NE(p.warnings.find("huge.bin"), std::string::npos);
    EXPECT_NE(p.warnings.find("after"), std::string::npos);
    EXPECT_EQ(p.warnings.find("small"), std::string::npos);
    EXPECT_EQ(p.offsets[2], static_cast<uint32_t>(0x57001000ull + 0x80000000ull));
    EXPECT_EQ(p.settings.userLength, 0x80001001u);

    // Placing backwards from 0x1000, a 0x2000-byte file would start below zero, so it is reported.
    Placed q = Place(End(0x1000), {{"big.bin", 0x2000, 0}});
    EXPECT_NE(q.warnings.find("big.bin"), std::string::npos);
}

}  // namespace
