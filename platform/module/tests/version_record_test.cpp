/*
 * Tests reading version records: from a file without running its code, from the calling module's
 * own memory, and from a hand-built section, plus the codes returned for missing, foreign and
 * damaged input. Files come from the build (the planted and probe libraries) and from scratch
 * directories the tests fill with cut or corrupted copies of the probe library. The planted
 * library's load marker shows that reading a file never loads it.
 */
#include "platform/module/version_record.h"

#include "platform/module/module.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using platform::StatusCode;

namespace {

TEST(VersionRecordTest, ReadFromTheFileWithoutLoadingIt) {
    const kit_test::ScratchDir scratch("version-record");
    const fs::path marker = scratch.file("loaded");
    // With the marker variable set, loading the planted library would create the marker file, so
    // its absence below shows the read never ran the library.
    kit_test::setEnv("KIT_PLANTED_MARKER", marker);

    const auto read = platform::readVersionRecordFromFile(PLANTED_PROBE);
    ASSERT_TRUE(read) << read.status();
    const platform::VersionRecord& record = *read;
    EXPECT_EQ(record.fixed.fileVersionMS, 0x00030004u);
    EXPECT_EQ(record.fixed.fileVersionLS, 0x00050006u);
    EXPECT_EQ(record.fixed.fileType, 2u);
    EXPECT_EQ(record.language, 0x0407);
    EXPECT_EQ(record.codePage, 1252);
    EXPECT_EQ(record.get("FileDescription"), "Planted");
    EXPECT_FALSE(fs::exists(marker));  // never loaded
    // Nor is it loaded in this process by anyone else.
    EXPECT_EQ(::dlopen(PLANTED_PROBE, RTLD_NOW | RTLD_NOLOAD), nullptr);
    kit_test::unsetEnv("KIT_PLANTED_MARKER");
}

TEST(VersionRecordTest, AllFieldsOfAModuleRecord) {
    const auto read = platform::readVersionRecordFromFile(MODULE_PROBE);
    ASSERT_TRUE(read);
    const platform::VersionRecord& record = *read;
    EXPECT_EQ(record.fixed.signature, 0xFEEF04BDu);
    EXPECT_EQ(record.fixed.fileVersionMS, 0x00010000u);
    EXPECT_EQ(record.fixed.fileVersionLS, 0x00010000u);
    EXPECT_EQ(record.fixed.productVersionMS, 0x00020001u);
    EXPECT_EQ(record.fixed.productVersionLS, 0x00010000u);
    EXPECT_TRUE(record.hasTranslation);
    EXPECT_EQ(record.language, 0x0409);
    EXPECT_EQ(record.codePage, 0x04B0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CompanyName", "Varnel"},
        {"FileDescription", "Module \"probe\" with a back\\slash"},
        {"FileVersion", "1.0.1.0"},
        {"InternalName", "ModuleProbe"},
        {"LegalCopyright", "Copyright line"},
        {"OriginalFilename", "ModuleProbe.dll"},
        {"ProductName", "Quorvane Discwright"},
        {"ProductVersion", "2.1.1.0"},
        {"SpecialBuild", "Alpha Release"},
        {"Comments", ""},
    };
    // Compared as an ordered list, so both the order of names and the empty Comments value count.
    EXPECT_EQ(record.strings, expected);
    EXPECT_EQ(record.get("Missing"), "");
    // has tells a present empty value from a missing name, which get alone cannot.
    EXPECT_TRUE(record.has("Comments"));
    EXPECT_FALSE(record.has("Missing"));
}

TEST(VersionRecordTest, EachModuleReadsItsOwnRecordFromMemory) {
    const auto ownRead = platform::readOwnVersionRecord();
    ASSERT_TRUE(ownRead);
    const platform::VersionRecord& own = *ownRead;
    EXPECT_EQ(own.fixed.fileVersionMS, 0x00090008u);
    EXPECT_EQ(own.fixed.fileType, 1u);
    EXPECT_EQ(own.get("ProductName"), "Test Program");
    // The same record, read from this program's file.
    const auto fromFile = platform::readVersionRecordFromFile(platform::programPath());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->strings, own.strings);

    auto module = platform::Module::load("ModuleProbe.dll");
    ASSERT_TRUE(module);
    // The probe reads its own record, so it reports the probe's product name rather than this
    // program's.
    auto productName = module->function<const char* (*)()>("ModuleProbeProductName");
    ASSERT_NE(productName, nullptr);
    EXPECT_STREQ(productName(), "Quorvane Discwright");
}

TEST(VersionRecordTest, DamagedOrForeignFilesAreRefusedSafely) {
    const kit_test::ScratchDir scratch("version-damage");
    const fs::path dir = scratch.path();
    const std::string good = kit_test::readFile(MODULE_PROBE);
    // Over 64 bytes, so the header-only copy, which holds a whole header of either ELF class, is a
    // strict cut of the file.
    ASSERT_GT(good.size(), 64u);

    std::ofstream(dir / "text") << "not an ELF file at all";
    kit_test::writeFile(dir / "empty", "");
    kit_test::writeFile(dir / "header-only", good.substr(0, 64));
    kit_test::writeFile(dir / "half", good.substr(0, good.size() / 2));
    // Header fields damaged where this build's own class of ELF file keeps them.
    const bool wide = good[EI_CLASS] == ELFCLASS64;
    // Returns a copy of the library with size bytes at the class's offset set to byte.
    auto damage = [&](std::size_t wideOffset, std::size_t narrowOffset, std::size_t size, int byte) {
        auto bytes = good;
        std::memset(bytes.data() + (wide ? wideOffset : narrowOffset), byte, size);
        return bytes;
    };
    // e_shoff far beyond the file
    kit_test::writeFile(dir / "bad-shoff",
                        damage(offsetof(Elf64_Ehdr, e_shoff), offsetof(Elf32_Ehdr, e_shoff), wide ? 8 : 4, 0xFF));
    // e_shnum 65535
    kit_test::writeFile(dir / "bad-shnum",
                        damage(offsetof(Elf64_Ehdr, e_shnum), offsetof(Elf32_Ehdr, e_shnum), 2, 0xFF));
    // e_shstrndx out of range
    kit_test::writeFile(dir / "bad-shstrndx",
                        damage(offsetof(Elf64_Ehdr, e_shstrndx), offsetof(Elf32_Ehdr, e_shstrndx), 2, 0x7F));

    struct Case {
        fs::path path;
        StatusCode error;
    } cases[] = {
        {dir / "missing", StatusCode::NotFound},
        {dir / "text", StatusCode::NoRecord},
        {dir / "empty", StatusCode::NoRecord},
        {dir / "header-only", StatusCode::NoRecord},
        {dir / "half", StatusCode::NoRecord},
        {dir / "bad-shoff", StatusCode::NoRecord},
        {dir / "bad-shnum", StatusCode::NoRecord},
        {dir / "bad-shstrndx", StatusCode::NoRecord},
        {dir, StatusCode::NoRecord},
        {"/bin/true", StatusCode::NoRecord},  // an ELF program without a record
        {"", StatusCode::InvalidArgument},
    };
    // Each case must fail, and with exactly its listed code.
    for (const auto& c : cases) {
        const auto read = platform::readVersionRecordFromFile(c.path.string());
        EXPECT_FALSE(read) << c.path;
        EXPECT_EQ(read.code(), c.error) << c.path;
    }
}

TEST(VersionRecordTest, SectionParserBoundsEveryField) {
    // A well-formed record built by hand, then cut and damaged.
    platform::VersionRecordHeader header{};
    std::memcpy(header.magic, platform::kVersionRecordMagic, 8);
    header.translationCount = 1;
    header.language = 0x0409;
    header.codePage = 0x04B0;
    // Name, value, then an empty name that ends the list: 12 bytes in all.
    const char strings[] = "Name\0Value\0";  // plus the literal's own zero: the closing empty name
    header.stringBytes = sizeof strings;
    std::vector<unsigned char> bytes(sizeof header + sizeof strings);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, strings, sizeof strings);

    const auto record = platform::parseVersionSection(bytes.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->get("Name"), "Value");

    // Leading zero padding is skipped.
    std::vector<unsigned char> padded(8 + bytes.size(), 0);
    // Eight zero bytes before the header are skipped as padding.
    std::memcpy(padded.data() + 8, bytes.data(), bytes.size());
    EXPECT_TRUE(platform::parseVersionSection(padded.data(), padded.data() + padded.size()));

    // Every cut short of the full record is refused, including cuts inside the header.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_EQ(platform::parseVersionSection(bytes.data(), bytes.data() + cut).code(), StatusCode::NoRecord) << cut;
    }
    auto unterminated = bytes;
    // Overwriting all string bytes removes every terminator, so the strings run past the section's
    // end.
    std::memset(unterminated.data() + sizeof header, 'x', sizeof strings);
    EXPECT_EQ(platform::parseVersionSection(unterminated.data(), unterminated.data() + unterminated.size()).code(),
              StatusCode::NoRecord);

    auto noTranslation = bytes;
    // A header with no translation is refused with a code of its own.
    reinterpret_cast<platform::VersionRecordHeader*>(noTranslation.data())->translationCount = 0;
    EXPECT_EQ(platform::parseVersionSection(noTranslation.data(), noTranslation.data() + noTranslation.size()).code(),
              StatusCode::NoTranslation);
}

}  // namespace
