// The directory tree of fst.bin, rebuilt from the entries' relative names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imagebuild {

struct FstNode {
    FstNode* parent = nullptr;
    bool isDirectory = false;
    std::string name;                                     // one path component
    uint32_t nameOffset = 0;                              // in the name table
    uint32_t index = 0;                                   // entry number in fst.bin
    uint32_t word1 = 0;                                   // directory: parent index; file: disc offset
    uint32_t word2 = 0;                                   // directory: index after its subtree; file: length
    std::vector<FstNode*> dirs;                           // child directories in creation order
    std::vector<FstNode*> files;                          // files in the order added
    std::unordered_map<std::string, FstNode*> dirByName;  // first child directory of each name
};

// Builds the tree and its name table; entries come in DvdFiles order.
class FstBuilder {
public:
    FstBuilder();

    // One DvdFiles entry: a file, a directory marker, or (a root name beginning with ".") nothing.
    void AddEntry(std::string_view name, uint32_t offset, uint32_t length);

    // Numbers the tree; returns the nodes in entry order (the root first).
    std::vector<const FstNode*> Number();

    const std::string& NameTable() const { return names_; }
    const FstNode& Root() const { return *root_; }

private:
    FstNode* NewNode(FstNode* parent, std::string_view name, bool isDirectory);
    FstNode* DirectoryChain(std::string_view dirPart);

    std::vector<std::unique_ptr<FstNode>> nodes_;
    FstNode* root_;
    std::string names_;
};

// The whole of fst.bin for the built tree: entries, name table and zero fill.
std::string FstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable);

}  // namespace imagebuild
