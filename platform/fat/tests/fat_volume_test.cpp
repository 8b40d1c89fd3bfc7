#include "platform/fat/fat_volume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fat/tests/fat_image_tools.h"
#include "platform/text/ascii.h"

using platform::fat::FatType;
using platform::fat::FatVolume;

namespace {

struct ImageKind {
    const char* label;
    int fatBits;
    uint64_t sizeKiB;
    std::vector<std::string> options;
    const char* typeName;
};

void PrintTo(const ImageKind& kind, std::ostream* os) { *os << kind.label; }

class FatVolumeOnImage : public ::testing::TestWithParam<ImageKind> {
protected:
    kit_test::ScratchDir scratch{"fattest"};
    std::string image = scratch.file("volume.img");
};

// The same tree on each FAT size: long names, 8.3 names, mixed case, an empty file, nesting,
// files of several clusters (which on FAT12 exercises both halves of the packed entries).
TEST_P(FatVolumeOnImage, FirstClustersAndSizesMatchMtools) {
    const ImageKind& kind = GetParam();
    fat_test::MakeImage(image, kind.fatBits, kind.sizeKiB, kind.options);
    fat_test::MakeDir(image, "Data");
    fat_test::MakeDir(image, "Data/Level Files");
    struct Item {
        std::string path;
        uint64_t size;
    };
    const std::vector<Item> items = {
        {"README.TXT", 100},
        {"main.dol", 5000},
        {"Data/A Long File Name.bin", 3000},
        {"Data/Level Files/level1.bin", 1500},
        {"Data/Level Files/MixedCase.Dat", 700},
        {"Data/empty.bin", 0},
        {"Data/x", 9000},
    };
    int n = 0;
    for (const auto& item : items)
        fat_test::CopyIn(image, scratch.makeFile("host" + std::to_string(n++), item.size), item.path);

    auto opened = FatVolume::openFile(image, 0);
    ASSERT_TRUE(opened) << opened.status();
    auto volume = std::move(*opened);
    EXPECT_STREQ(volume->typeName(), kind.typeName);
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        auto entry = volume->find(item.path);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isDirectory());
        EXPECT_EQ(entry->size, item.size);
        auto expected = fat_test::ShowFat(image, item.path);
        EXPECT_EQ(entry->firstCluster, expected.empty() ? 0u : expected.front());
        if (!expected.empty()) {
            auto chain = volume->chain(entry->firstCluster);
            ASSERT_TRUE(chain);
            EXPECT_EQ(*chain, expected);
        }
    }
    for (const char* dir : {"Data", "Data/Level Files"}) {
        auto entry = volume->find(dir);
        ASSERT_TRUE(entry) << dir;
        EXPECT_TRUE(entry->isDirectory());
        EXPECT_EQ(entry->firstCluster, fat_test::FirstCluster(image, dir)) << dir;
    }
}

TEST_P(FatVolumeOnImage, NamesMatchWithoutCaseInEitherFormAndSeparator) {
    const ImageKind& kind = GetParam();
    fat_test::MakeImage(image, kind.fatBits, kind.sizeKiB, kind.options);
    fat_test::MakeDir(image, "Movies");
    fat_test::CopyIn(image, scratch.makeFile("a", 10), "Movies/Opening Sequence.thp");
    fat_test::CopyIn(image, scratch.makeFile("b", 10), "Movies/intro.thp");
    auto volume = FatVolume::openFile(image).valueOr(nullptr);
    ASSERT_TRUE(volume);
    const uint32_t opening = fat_test::FirstCluster(image, "Movies/Opening Sequence.thp");
    const uint32_t intro = fat_test::FirstCluster(image, "Movies/intro.thp");
    struct Case {
        const char* path;
        uint32_t cluster;
    };
    for (const Case& c : std::vector<Case>{
             {"movies/opening sequence.THP", opening},
             {"MOVIES\\OPENIN~1.THP", opening},
             {"Movies\\Opening Sequence.thp", opening},
             {"/Movies//intro.thp", intro},
             {"Movies/INTRO.THP", intro},
             {"Movies/./../Movies/intro.thp", intro},
             {"../Movies/intro.thp", intro},
         }) {
        auto entry = volume->find(c.path);
        ASSERT_TRUE(entry) << c.path;
        EXPECT_EQ(entry->firstCluster, c.cluster) << c.path;
    }
    auto entry = volume->find("movies/opening sequence.thp");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Opening Sequence.thp");
    EXPECT_EQ(entry->shortName, "OPENIN~1.THP");
    // mtools stores a plain lower-case 8.3 name with the case flags instead of a long name.
    EXPECT_EQ(volume->find("MOVIES/INTRO.THP")->name, "intro.thp");

    for (const char* missing : {"Movies/outro.thp", "Nothing/intro.thp", "Movies/intro.thp/x", "Movies/intro"})
        EXPECT_FALSE(volume->find(missing)) << missing;
    EXPECT_TRUE(volume->find("")->isDirectory());
    EXPECT_EQ(volume->list("Movies/intro.thp"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FatVolumeOnImage,
                         ::testing::Values(ImageKind{"Fat12", 12, 1440, {}, "FAT12"},
                                           ImageKind{"Fat16", 16, 20000, {}, "FAT16"},
                                           ImageKind{"Fat32", 32, 40000, {"-s", "1"}, "FAT32"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FatVolume, DirectoryOverManyClustersListsEveryEntryInOrder) {
    kit_test::ScratchDir scratch{"fattest"};
    std::string image = scratch.file("v.img");
    fat_test::MakeImage(image, 32, 40000, {"-s", "1"});  // 512-byte clusters: 16 entries each
    fat_test::MakeDir(image, "many");
    std::string host = scratch.makeFile("f", 1);
    std::vector<std::string> names;
    names.reserve(60);
    for (int i = 0; i < 60; ++i) names.push_back("file number " + std::to_string(i) + ".data");
    std::vector<std::string> argv{"mcopy", "-i", image};
    for (const auto& name : names) {
        std::string path = scratch.file(name);
        std::ofstream(path) << name;
        argv.push_back(path);
    }
    argv.push_back("::/many");
    ASSERT_EQ(fat_test::Run(argv), 0);
    auto volume = FatVolume::openFile(image).valueOr(nullptr);
    ASSERT_TRUE(volume);
    auto dirChain = volume->chain(volume->find("many")->firstCluster);
    ASSERT_TRUE(dirChain);
    EXPECT_GT(dirChain->size(), 1u);
    auto listing = volume->list("many");
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*listing)[i].name, names[i]);
        EXPECT_EQ((*listing)[i].firstCluster, fat_test::FirstCluster(image, "many/" + names[i])) << names[i];
    }
    // Every entry of the big directory by its long and by its 8.3 name in other letter cases,
    // under directory parts spelled several ways (each spelling is walked once, then known).
    auto upper = [](std::string_view view) {
        std::string s(view);
        for (char& c : s) c = platform::ascii::toUpper(c);
        return s;
    };
    using platform::ascii::lowerCopy;
    for (const char* dir : {"many/", "MANY\\", "/Many/./", "many/../many/"}) {
        for (size_t i = 0; i < names.size(); ++i) {
            const auto& entry = (*listing)[i];
            EXPECT_EQ(volume->findEntry(dir + upper(entry.name)), &entry) << dir << entry.name;
            EXPECT_EQ(volume->findEntry(dir + lowerCopy(entry.shortName)), &entry) << dir << entry.shortName;
        }
        EXPECT_EQ(volume->findEntry(std::string(dir) + "file number 60.data"), nullptr);
        EXPECT_EQ(volume->findEntry(std::string(dir) + "file number 1.dat"), nullptr);
    }
}

TEST(FatVolume, FileAboveCluster65535OnFat32AndVolumeAtAnOffset) {
    kit_test::ScratchDir scratch{"fattest"};
    std::string image = scratch.file("v.img");
    fat_test::MakeImage(image, 32, 48000, {"-s", "1"});
    fat_test::CopyIn(image, scratch.makeFile("filler", 66000ull * 512), "filler.bin");
    fat_test::CopyIn(image, scratch.makeFile("late", 2000), "late.bin");
    const uint32_t expected = fat_test::FirstCluster(image, "late.bin");
    ASSERT_GT(expected, 65535u);
    auto volume = FatVolume::openFile(image).valueOr(nullptr);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->find("LATE.BIN")->firstCluster, expected);

    // The same volume behind a partition-like gap: the byte offset moves every read.
    std::string disk = scratch.file("disk.img");
    {
        std::ifstream in(image, std::ios::binary);
        std::ofstream out(disk, std::ios::binary);
        out << std::string(1 << 20, '\x5A') << in.rdbuf();
    }
    auto shifted = FatVolume::openFile(disk, 1 << 20).valueOr(nullptr);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->find("late.bin")->firstCluster, expected);
    EXPECT_FALSE(FatVolume::openFile(disk, 0));
}

// Boot sectors spoiled one field at a time are refused instead of being trusted.
TEST(FatVolume, RefusesBootSectorsWithImpossibleFields) {
    kit_test::ScratchDir scratch{"fattest"};
    std::string image = scratch.file("v.img");
    fat_test::MakeImage(image, 32, 40000, {"-s", "1"});
    std::vector<uint8_t> good(1 << 20);
    {
        std::ifstream in(image, std::ios::binary);
        in.read(reinterpret_cast<char*>(good.data()), static_cast<std::streamsize>(good.size()));
    }
    ASSERT_TRUE(FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(good), 0));
    struct Patch {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    for (const Patch& p : std::vector<Patch>{
             {"signature", 510, {0x55, 0x00}},
             {"bytes per sector 0", 0x0B, {0, 0}},
             {"bytes per sector 513", 0x0B, {0x01, 0x02}},
             {"sectors per cluster 3", 0x0D, {3}},
             {"no reserved sectors", 0x0E, {0, 0}},
             {"no FAT", 0x10, {0}},
             {"root cluster 0", 0x2C, {0, 0, 0, 0}},
             {"root cluster past the end", 0x2C, {0xFF, 0xFF, 0xFF, 0x0F}},
             {"no sectors", 0x20, {0, 0, 0, 0}},
             {"FAT of no sectors", 0x24, {0, 0, 0, 0}},
             {"active FAT missing", 0x28, {0x85, 0}},
         }) {
        auto bytes = good;
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<long>(p.at));
        const auto refused = FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(bytes), 0);
        EXPECT_FALSE(refused) << p.what;
        EXPECT_EQ(refused.code(), platform::StatusCode::Malformed) << p.what;
        EXPECT_FALSE(refused.status().message().empty()) << p.what;
    }
    EXPECT_FALSE(FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(good.data(), 100), 0));
    const auto absent = FatVolume::openFile(scratch.file("absent.img"));
    EXPECT_EQ(absent.code(), platform::StatusCode::NotFound);
    EXPECT_NE(absent.status().message().find("absent.img"), std::string::npos);
}

// A directory whose cluster chain points back at itself, and files whose data lies past a
// truncated image: reading stops, nothing hangs or reads out of bounds.
TEST(FatVolume, LoopingChainsAndTruncatedImagesEndCleanly) {
    kit_test::ScratchDir scratch{"fattest"};
    std::string image = scratch.file("v.img");
    fat_test::MakeImage(image, 16, 20000, {"-s", "1"});
    fat_test::MakeDir(image, "loop");
    std::vector<std::string> argv{"mcopy", "-i", image};
    for (int i = 0; i < 40; ++i) argv.push_back(scratch.makeFile("entry" + std::to_string(i) + ".txt", 1));
    argv.push_back("::/loop");
    ASSERT_EQ(fat_test::Run(argv), 0);
    fat_test::CopyIn(image, scratch.makeFile("x", 40000), "big.bin");

    std::vector<uint8_t> bytes(std::filesystem::file_size(image));
    {
        std::ifstream in(image, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto volume = FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(bytes), 0).valueOr(nullptr);
    ASSERT_TRUE(volume);
    const auto& g = volume->geometry();
    auto dirChain = volume->chain(volume->find("loop")->firstCluster);
    ASSERT_TRUE(dirChain);
    ASSERT_GE(dirChain->size(), 2u);
    auto bigChain = volume->chain(volume->find("big.bin")->firstCluster);
    ASSERT_TRUE(bigChain);
    ASSERT_GE(bigChain->size(), 3u);

    // Point the directory's last cluster back at its first, and the file's second at itself.
    auto setFat16 = [&](uint32_t cluster, uint16_t value) {
        for (uint32_t f = 0; f < g.fatCount; ++f) {
            size_t at = (g.reservedSectors + f * g.sectorsPerFat) * g.bytesPerSector + cluster * 2;
            bytes[at] = static_cast<uint8_t>(value);
            bytes[at + 1] = static_cast<uint8_t>(value >> 8);
        }
    };
    setFat16(dirChain->back(), static_cast<uint16_t>(dirChain->front()));
    setFat16((*bigChain)[1], static_cast<uint16_t>((*bigChain)[1]));
    auto looped = FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(bytes), 0).valueOr(nullptr);
    ASSERT_TRUE(looped);
    EXPECT_FALSE(looped->chain(looped->find("big.bin")->firstCluster));
    EXPECT_FALSE(looped->chain(looped->find("loop")->firstCluster));
    auto listing = looped->list("loop");
    ASSERT_NE(listing, nullptr);
    EXPECT_LE(listing->size(), 65536u);
    EXPECT_TRUE(looped->find("loop/entry39.txt"));

    // Cut the image inside the data area: entries before the cut are still found.
    uint64_t cut = (g.firstDataSector + 4) * g.bytesPerSector;
    auto truncated =
        FatVolume::open(std::make_unique<platform::fat::MemoryByteSource>(bytes.data(), cut), 0).valueOr(nullptr);
    ASSERT_TRUE(truncated);
    EXPECT_TRUE(truncated->find("big.bin"));
    EXPECT_FALSE(truncated->find("loop/entry39.txt"));
    EXPECT_FALSE(truncated->nextCluster(g.clusterCount + 2));
    EXPECT_FALSE(truncated->nextCluster(1));
}

}  // namespace
