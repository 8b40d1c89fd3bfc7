#include "imagebuild/Tocforge/fst_builder.h"

#include <utility>

#include "platform/bytes/big_endian.h"

namespace imagebuild {

FstBuilder::FstBuilder() { root_ = NewNode(nullptr, "<root>", true); }

void FstBuilder::Reserve(size_t nameBytes) {
    // An entry adds its file part, and at most its directory part's components, each with a zero.
    names_.reserve(names_.size() + nameBytes);
}

FstNode* FstBuilder::NewNode(FstNode* parent, std::string_view name, bool isDirectory) {
    FstNode& node = nodes_.emplace_back();
    node.parent = parent;
    node.isDirectory = isDirectory;
    if (isDirectory) {
        node.children = &directories_.emplace_back();
        node.children->name.assign(name);
    }
    node.nameOffset = static_cast<uint32_t>(names_.size());
    names_.append(name);
    names_.push_back('\0');
    return &node;
}

FstNode* FstBuilder::DirectoryChain(std::string_view dirPart) {
    if (lastDir_ && dirPart == lastDirPart_) return lastDir_;
    FstNode* current = root_;
    size_t start = 0;
    while (true) {
        size_t stop = dirPart.find('\\', start);
        std::string_view component =
            dirPart.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        FstDirectory& children = *current->children;
        auto found = children.dirByName.find(component);
        if (found != children.dirByName.end()) {
            current = found->second;
        } else {
            FstNode* dir = NewNode(current, component, true);
            children.dirs.push_back(dir);
            children.dirByName.emplace(dir->children->name, dir);
            current = dir;
        }
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
    lastDirPart_.assign(dirPart);
    lastDir_ = current;
    return current;
}

void FstBuilder::AddEntry(std::string_view name, uint32_t offset, uint32_t length) {
    const size_t cut = name.rfind('\\');
    std::string_view filePart;
    FstNode* dir;
    if (cut != std::string_view::npos) {
        filePart = name.substr(cut + 1);
        dir = DirectoryChain(name.substr(0, cut));
        if (!filePart.empty() && filePart.back() == '.') return;  // a directory marker
    } else {
        if (!name.empty() && name.front() == '.') return;
        dir = root_;
        filePart = name;
    }
    FstNode* file = NewNode(dir, filePart, false);
    file->word1 = offset;
    file->word2 = length;
    dir->children->files.push_back(file);
}

std::vector<const FstNode*> FstBuilder::Number() {
    std::vector<const FstNode*> order;
    order.reserve(nodes_.size());
    uint32_t counter = 0;
    // An explicit stack keeps deep trees off the call stack.
    struct Visit {
        FstNode* dir;
        uint32_t parentIndex;
        size_t nextChild;
    };
    std::vector<Visit> stack;
    auto enter = [&](FstNode* dir, uint32_t parentIndex) {
        dir->index = counter++;
        order.push_back(dir);
        for (FstNode* file : dir->children->files) {
            file->index = counter++;
            order.push_back(file);
        }
        stack.push_back({dir, parentIndex, 0});
    };
    enter(root_, 0);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.nextChild < top.dir->children->dirs.size()) {
            FstNode* child = top.dir->children->dirs[top.nextChild++];
            enter(child, top.dir->index);
        } else {
            top.dir->word1 = top.parentIndex;
            top.dir->word2 = counter;
            stack.pop_back();
        }
    }
    return order;
}

void PutFstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable,
                 const std::function<void(std::string_view)>& put) {
    // The entries go out in pieces of this many bytes at the most.
    constexpr size_t kPiece = 64 * 1024;
    std::string piece;
    piece.reserve(kPiece);
    for (const FstNode* node : order) {
        platform::bigendian::append32(piece, node->isDirectory ? (0x01000000u | node->nameOffset) : node->nameOffset);
        platform::bigendian::append32(piece, node->word1);
        platform::bigendian::append32(piece, node->word2);
        if (piece.size() + 12 > kPiece) {
            put(piece);
            piece.clear();
        }
    }
    put(piece);
    put(nameTable);
    const size_t size = order.size() * 12 + nameTable.size();
    put(std::string(32 - size % 32, '\0'));  // 1 to 32 bytes: a full 32 when already aligned
}

std::string FstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable) {
    std::string out;
    out.reserve(order.size() * 12 + nameTable.size() + 32);
    PutFstBytes(order, nameTable, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace imagebuild
