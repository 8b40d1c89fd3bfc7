/*
 * Tests the string table three ways: the calling module's own table in memory, the probe library's
 * table read through its exported loader and from its file, and the section parser on hand-built
 * damaged bytes. Entries with the same id in different modules show that each module only sees
 * records linked into it.
 */
#include "platform/module/string_table.h"

#include "platform/module/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

// Id 7 also exists in the probe module with other text, so the lookup shows which module's table
// was read.
KIT_STRING(7, "test program seven");
KIT_STRING(26372, "Software\\Varnel\\Discwright\\");

namespace {

TEST(StringTableTest, EachModuleHasItsOwnTable) {
    const auto& own = platform::ownStringTable();
    ASSERT_NE(own.find(7), nullptr);
    EXPECT_EQ(*own.find(7), "test program seven");
    EXPECT_EQ(own.text(26372), "Software\\Varnel\\Discwright\\");
    EXPECT_EQ(own.find(100), nullptr);  // the probe module's entry is not ours

    auto module = platform::Module::load("ModuleProbe.dll");
    ASSERT_TRUE(module);
    auto load = module->function<std::size_t (*)(unsigned, char*, std::size_t)>("ModuleProbeLoadString");
    ASSERT_NE(load, nullptr);
    char buffer[260];
    // Counts exclude the terminating zero: "probe seven" has 11 characters.
    EXPECT_EQ(load(7, buffer, sizeof buffer), 11u);
    EXPECT_STREQ(buffer, "probe seven");
    EXPECT_EQ(load(26368, buffer, sizeof buffer), 23u);
    char second[260];
    EXPECT_EQ(load(26403, second, sizeof second), 23u);
    // Two ids holding the same text each give that text.
    EXPECT_STREQ(buffer, second);
}

TEST(StringTableTest, LoadCopiesAndCutsAsTheClassicLoader) {
    auto read = platform::StringTable::fromFile(MODULE_PROBE);
    ASSERT_TRUE(read) << read.status();
    platform::StringTable table = std::move(*read);
    // The file's table is the one the module sees in memory: every entry of the probe, nothing else.
    struct Entry {
        unsigned id;
        const char* text;
    } probe[] = {{26368, "PCMountedDVDDriveLetter"},
                 {26403, "PCMountedDVDDriveLetter"},
                 {100, "Emulation Drive"},
                 {7, "probe seven"},
                 {8, ""},
                 {9, "abc"}};
    for (const auto& e : probe) {
        ASSERT_NE(table.find(e.id), nullptr) << e.id;
        EXPECT_EQ(*table.find(e.id), e.text) << e.id;
    }
    // The size check shows the file holds the probe's entries and nothing else.
    EXPECT_EQ(table.size(), std::size(probe));
    EXPECT_EQ(table.find(26372), nullptr);  // the test program's own entry is not the probe's

    struct Case {
        unsigned id;
        std::size_t size;
        const char* expected;
        std::size_t returned;
    } cases[] = {
        {100, 260, "Emulation Drive", 15},
        {100, 16, "Emulation Drive", 15},  // exactly fits with its zero
        {100, 6, "Emula", 5},              // cut to size-1
        {100, 1, "", 0},
        {8, 260, "", 0},     // an empty text
        {9999, 260, "", 0},  // missing
        {9, 4, "abc", 3},
    };
    for (const auto& c : cases) {
        char buffer[300];
        // Filling with '#' shows that load writes nothing beyond its size-1 characters and zero.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(table.load(c.id, buffer, c.size), c.returned) << c.id << " " << c.size;
        EXPECT_STREQ(buffer, c.expected);
        // The byte at index size is the first one load may not touch.
        EXPECT_EQ(buffer[c.size], '#');
    }
    char untouched = '#';
    // Size 0 writes nothing at all, not even a zero.
    EXPECT_EQ(table.load(100, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');

    const auto missing = platform::StringTable::fromFile("/nonexistent/lib.so");
    EXPECT_EQ(missing.code(), platform::StatusCode::NotFound);
    EXPECT_EQ(missing.status().message(), "no such file: /nonexistent/lib.so");
    // A readable file that is not ELF is Malformed, unlike a missing one.
    EXPECT_EQ(platform::StringTable::fromFile("/etc/passwd").code(), platform::StatusCode::Malformed);
    const auto empty = platform::StringTable::fromFile("/bin/true");  // ELF without table
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

TEST(StringTableTest, SectionParserStopsAtDamage) {
    std::vector<unsigned char> bytes;
    auto add = [&](std::uint32_t magic, std::uint32_t id, const std::string& text, std::uint32_t length) {
        const std::uint32_t head[3] = {magic, id, length};
        bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(head),
                     reinterpret_cast<const unsigned char*>(head) + sizeof head);
        std::vector<unsigned char> padded(text.begin(), text.end());
        // Same padding rule as the parser: text plus at least one zero, rounded up to four bytes.
        padded.resize((text.size() + 4) & ~std::size_t(3), 0);
        bytes.insert(bytes.end(), padded.begin(), padded.end());
    };
    add(platform::kStringRecordMagic, 1, "one", 3);
    // Two zero words, which the parser skips.
    bytes.insert(bytes.end(), 8, 0);  // padding between object files
    add(platform::kStringRecordMagic, 2, "two!", 4);
    const std::size_t good = bytes.size();
    // A length that cannot fit ends the parse, so record 4 behind it is never read.
    add(platform::kStringRecordMagic, 3, "three", 0x7FFFFFFF);  // length beyond the section
    add(platform::kStringRecordMagic, 4, "four", 4);

    auto table = platform::StringTable::fromSection(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(table.text(1), "one");
    EXPECT_EQ(table.text(2), "two!");
    EXPECT_EQ(table.find(3), nullptr);
    EXPECT_EQ(table.find(4), nullptr);  // nothing after the damage is trusted
    // Every prefix of the good bytes must parse without reading past its end, giving at most the
    // two good entries.
    for (std::size_t cut = 0; cut < good; ++cut) {
        auto part = platform::StringTable::fromSection(bytes.data(), bytes.data() + cut);
        EXPECT_LE(part.size(), 2u);
    }
    std::vector<unsigned char> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The first word is not the record magic, so parsing stops before any entry.
    EXPECT_EQ(platform::StringTable::fromSection(garbage.data(), garbage.data() + garbage.size()).size(), 0u);
}

}  // namespace
