// The directory tree of fst.bin, rebuilt from the entries' relative names. A file is held as four
// words and its name in the name table; only directories have more (their children), so that a
// table of many files costs little more than the table itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/large_pages.h"

namespace imagebuild {

// One entry of fst.bin as it is written: a directory or a file.
struct FstEntry {
    bool isDirectory = false;
    uint32_t index = 0;       // entry number in fst.bin
    uint32_t nameOffset = 0;  // in the name table
    uint32_t word1 = 0;       // directory: parent index; file: disc offset
    uint32_t word2 = 0;       // directory: index after its subtree; file: length
};

// Builds the tree and its name table; entries come in DvdFiles order.
class FstBuilder {
public:
    FstBuilder();
    // Room for `entries` entries whose names hold `nameBytes` bytes in all.
    void Reserve(size_t entries, size_t nameBytes);

    // One DvdFiles entry: a file, a directory marker, or (a root name beginning with ".") nothing.
    void AddEntry(std::string_view name, uint32_t offset, uint32_t length);

    // Numbers the tree once every entry is in: the root first, then, directory by directory from
    // the root down (each directory's sub-directories in the order they were made), a directory
    // followed by its files in the order added. The entries are then handed out in that order.
    void Number();
    size_t EntryCount() const { return directories_.size() + files_.size(); }
    template <typename Visit>
    void ForEachEntry(Visit&& visit) const;

    std::string_view NameTable() const { return names_; }

private:
    struct Directory {
        uint32_t nameOffset = 0;
        uint32_t parent = 0;                // the parent's place in directories_ (the root's own)
        std::string name;                   // the directory's path component
        std::vector<uint32_t> directories;  // child directories in creation order
        // The first child directory of each name; the keys view the children's own names.
        std::unordered_map<std::string_view, uint32_t> byName;
        uint32_t files = 0;  // files added to it
        // Its files in the order added, linked through File::next (kNoFile: none).
        uint32_t firstFile = kNoFile;
        uint32_t lastFile = kNoFile;
        // Set by Number():
        uint32_t index = 0;  // its entry number
        uint32_t end = 0;    // the entry number after its subtree
    };
    // The files of a directory are linked in the table itself rather than sorted into a table of
    // their own: a table less to fill and to fault in (imgforge_100000_over_fat_walk).
    static constexpr uint32_t kNoFile = UINT32_MAX;
    struct File {
        uint32_t nameOffset;
        uint32_t offset;
        uint32_t length;
        uint32_t next;  // the directory's next file, or kNoFile
    };

    uint32_t NewDirectory(uint32_t parent, std::string_view name);
    uint32_t AppendName(std::string_view name);
    uint32_t DirectoryChain(std::string_view dirPart);

    std::deque<Directory> directories_;  // stay where they are made: the maps view their names
    // The tables that grow with the entries take large pages where the system offers them.
    template <class T>
    using Table = std::vector<T, platform::LargePageAllocator<T>>;

    Table<File> files_;
    std::basic_string<char, std::char_traits<char>, platform::LargePageAllocator<char>> names_;
    std::vector<uint32_t> preorder_;  // directories from the root down, as numbered
    // The directory part of the last entry and its directory: entries come directory by directory.
    std::string lastDirPart_;
    uint32_t lastDir_ = 0;
    bool lastDirValid_ = false;
};

template <typename Visit>
void FstBuilder::ForEachEntry(Visit&& visit) const {
    for (const uint32_t id : preorder_) {
        const Directory& dir = directories_[id];
        visit(FstEntry{true, dir.index, dir.nameOffset, directories_[dir.parent].index, dir.end});
        uint32_t k = 0;
        for (uint32_t f = dir.firstFile; f != kNoFile; f = files_[f].next, ++k) {
            const File& file = files_[f];
            visit(FstEntry{false, dir.index + 1 + k, file.nameOffset, file.offset, file.length});
        }
    }
}

// The whole of fst.bin for the numbered tree: entries, name table and zero fill.
std::string FstBytes(const FstBuilder& builder);
// The same handed to `put` in pieces, in order, so that the table need not be held whole.
void PutFstBytes(const FstBuilder& builder, const std::function<void(std::string_view)>& put);

}  // namespace imagebuild
