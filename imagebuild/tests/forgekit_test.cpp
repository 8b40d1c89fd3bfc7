#include "imagebuild/Forgekit/disc_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "imagebuild/Forgekit/record_heap.h"
#include "imagebuild/Imgforge/build_settings.h"

namespace {

std::unique_ptr<DiscFile> Named(const char* name) {
    auto file = std::make_unique<DiscFile>();
    file->SetName(const_cast<char*>(name));
    return file;
}

std::vector<std::string> Walk(DiscFileList& list, bool backwards) {
    std::vector<std::string> names;
    DiscFileIterator it(list);
    if (backwards) it.Last();
    for (; !it.IsDone(); backwards ? it.Prev() : it.Next()) names.push_back(it.CurrentItem()->GetName());
    EXPECT_EQ(it.CurrentItem(), nullptr);
    return names;
}

TEST(DiscFileList, LinksWalksBothWaysAndClears) {
    DiscFileList list;
    {
        DiscFileIterator empty(list);
        EXPECT_TRUE(empty.IsDone());
        empty.Last();
        EXPECT_TRUE(empty.IsDone());
        EXPECT_EQ(empty.CurrentItem(), nullptr);
    }
    for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(list.Add(Named(name).release()));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.first->prev, nullptr);
    EXPECT_EQ(list.last->next, nullptr);
    EXPECT_EQ(list.first->next->prev, list.first);
    EXPECT_EQ(Walk(list, false), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Walk(list, true), (std::vector<std::string>{"c", "b", "a"}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_TRUE(DiscFileIterator(list).IsDone());
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

// The image builder's larger records go through the same list; deleting them must release the
// whole allocation (a sanitizer build reports a mismatch here otherwise).
TEST(DiscFileList, DeletesLargerRecordsWhole) {
    DiscFileList list;
    auto mapped = std::make_unique<imagebuild::MappedDiscFile>();
    mapped->SetName(const_cast<char*>("x.bin"));
    mapped->firstCluster = 77;
    list.Add(mapped.release());
    list.Add(Named("plain").release());
    EXPECT_EQ(static_cast<imagebuild::MappedDiscFile*>(list.first)->firstCluster, 77u);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(DiscFile, AccessorsAndCopies) {
    DiscFile file;
    EXPECT_EQ(file.GetName(), nullptr);
    EXPECT_EQ(file.GetOffset() + file.GetLength() + file.GetAlignment(), 0u);
    file.SetName(const_cast<char*>("first"));
    file.SetName(nullptr);
    EXPECT_STREQ(file.GetName(), "first");
    char buffer[] = "second";
    file.SetName(buffer);
    EXPECT_NE(file.GetName(), buffer);  // a copy of its own
    EXPECT_STREQ(file.GetName(), "second");
    // A name given with its length is kept up to its first zero byte.
    file.SetName(std::string_view("third\0rest", 10));
    EXPECT_STREQ(file.GetName(), "third");
    file.SetHandEditFlag(true);
    EXPECT_EQ(file.handEdit, 1);
    file.handEdit = 7;
    EXPECT_TRUE(file.GetHandEditFlag());
    file.SetHandEditFlag(false);
    EXPECT_EQ(file.handEdit, 0);
    file.SetOffset(1);
    file.SetLength(2);
    file.SetAlignment(3);

    DiscFile copy;
    copy = file;
    EXPECT_EQ(copy.name, file.name);  // both share the one name copy
    EXPECT_EQ(copy.GetOffset(), 1u);
    EXPECT_EQ(copy.GetLength(), 2u);
    EXPECT_EQ(copy.GetAlignment(), 3u);
    copy.name = nullptr;  // so that only `file` deletes it
}

// Pieces of the record heap, small ones from shared blocks and large ones from blocks of their own,
// never overlap and may be released in any order and from another thread than the one that cut them.
TEST(RecordHeap, PiecesNeverOverlapAndGoInAnyOrderFromAnyThread) {
    struct Piece {
        unsigned char* bytes;
        std::size_t size;
        unsigned char mark;
    };
    std::vector<Piece> pieces;
    std::thread cutter([&] {
        std::mt19937 random(7);
        for (int i = 0; i < 40000; ++i) {
            const std::size_t size = i % 997 == 0 ? 20000 + random() % 70000 : 1 + random() % 300;
            auto* bytes = static_cast<unsigned char*>(forgekit::AllocateRecordBytes(size));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(void*), 0u);
            const auto mark = static_cast<unsigned char>(i);
            std::memset(bytes, mark, size);
            pieces.push_back({bytes, size, mark});
        }
    });
    cutter.join();  // its current block is now held by its pieces alone
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(11));
    for (const Piece& piece : pieces) {
        ASSERT_TRUE(
            std::all_of(piece.bytes, piece.bytes + piece.size, [&](unsigned char b) { return b == piece.mark; }));
        forgekit::ReleaseRecordBytes(piece.bytes);
    }
    forgekit::ReleaseRecordBytes(nullptr);
}

// Releases in a batch reach their blocks when the batch ends or moves on to another block: a block
// whose pieces are all released stays until the batches holding its counts end (a sanitizer build
// reports the read below as a use after free otherwise), and every block goes back in the end (a
// sanitizer build reports a leak otherwise).
TEST(RecordHeap, BatchedReleasesGiveBlocksBackWhenTheBatchesEnd) {
    std::vector<unsigned char*> pieces;
    std::thread cutter([&] {
        for (int i = 0; i < 30000; ++i) {  // 3 MB: more than one block
            auto* bytes = static_cast<unsigned char*>(forgekit::AllocateRecordBytes(100));
            std::memset(bytes, 0x5A, 100);
            pieces.push_back(bytes);
        }
    });
    cutter.join();
    {
        forgekit::ReleaseBatch outer;
        for (size_t i = 0; i < pieces.size(); i += 2) forgekit::ReleaseRecordBytes(pieces[i]);
        {
            forgekit::ReleaseBatch inner;
            for (size_t i = 1; i < pieces.size(); i += 2) forgekit::ReleaseRecordBytes(pieces[i]);
        }
        // Every piece is released; the outer batch still holds the counts of the last block.
        EXPECT_EQ(pieces[pieces.size() - 2][99], 0x5A);
    }
}

TEST(SplitPath, CutsAtTheLastBackslashOnly) {
    struct Case {
        const char* path;
        bool result;
        const char* name;
        const char* dir;
    };
    for (const Case& c : std::vector<Case>{
             {"E:\\Games\\Demo\\layout.vxq", true, "layout.vxq", "E:\\Games\\Demo"},
             {"layout.vxq", false, "untouched", "untouched"},
             {"E:/Games/layout.vxq", false, "untouched", "untouched"},
             {"\\layout.vxq", true, "layout.vxq", ""},
             {"E:\\Games\\", true, "", "E:\\Games"},
             {"a/b\\c/d", true, "c/d", "a/b"},
         }) {
        char name[260] = "untouched", dir[260] = "untouched";
        EXPECT_EQ(SplitPath(c.path, name, dir), c.result) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
    }
    std::string tooLong = "\\" + std::string(300, 'x');
    char name[260] = "untouched", dir[260] = "untouched";
    EXPECT_FALSE(SplitPath(tooLong.c_str(), name, dir));
    EXPECT_STREQ(name, "untouched");
}

TEST(FileWrite32, WritesMostSignificantByteFirst) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    FileWrite32(0xC2339F3D, file);
    FileWrite32(0x00000001, file);
    std::rewind(file);
    unsigned char bytes[8] = {};
    ASSERT_EQ(std::fread(bytes, 1, 8, file), 8u);
    std::fclose(file);
    const unsigned char expected[8] = {0xC2, 0x33, 0x9F, 0x3D, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

}  // namespace
