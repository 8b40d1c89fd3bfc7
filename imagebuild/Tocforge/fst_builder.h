// The directory tree of fst.bin, rebuilt from the entries' relative names.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imagebuild {

struct FstDirectory;

struct FstNode {
    FstNode* parent = nullptr;
    bool isDirectory = false;
    uint32_t nameOffset = 0;           // in the name table
    uint32_t index = 0;                // entry number in fst.bin
    uint32_t word1 = 0;                // directory: parent index; file: disc offset
    uint32_t word2 = 0;                // directory: index after its subtree; file: length
    FstDirectory* children = nullptr;  // a directory's; null for a file
};

// What only a directory has (a file's name is in the name table only).
struct FstDirectory {
    std::string name;             // the directory's path component
    std::vector<FstNode*> dirs;   // child directories in creation order
    std::vector<FstNode*> files;  // files in the order added
    // The first child directory of each name; the keys view the children's own names.
    std::unordered_map<std::string_view, FstNode*> dirByName;
};

// Builds the tree and its name table; entries come in DvdFiles order.
class FstBuilder {
public:
    FstBuilder();
    // Room for the names of entries whose names hold `nameBytes` bytes in all.
    void Reserve(size_t nameBytes);

    // One DvdFiles entry: a file, a directory marker, or (a root name beginning with ".") nothing.
    void AddEntry(std::string_view name, uint32_t offset, uint32_t length);

    // Numbers the tree; returns the nodes in entry order (the root first).
    std::vector<const FstNode*> Number();

    const std::string& NameTable() const { return names_; }
    const FstNode& Root() const { return *root_; }

private:
    FstNode* NewNode(FstNode* parent, std::string_view name, bool isDirectory);
    FstNode* DirectoryChain(std::string_view dirPart);

    std::deque<FstNode> nodes_;             // nodes stay where they are made
    std::deque<FstDirectory> directories_;  // so do directories
    FstNode* root_;
    std::string names_;
    // The directory part of the last entry and its directory: entries come directory by directory.
    std::string lastDirPart_;
    FstNode* lastDir_ = nullptr;
};

// The whole of fst.bin for the built tree: entries, name table and zero fill.
std::string FstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable);
// The same handed to `put` in pieces, in order, so that the table need not be held whole.
void PutFstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable,
                 const std::function<void(std::string_view)>& put);

}  // namespace imagebuild
