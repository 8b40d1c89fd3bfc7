#include "imagebuild/Tocforge/fst_builder.h"

#include <utility>

#include "imagebuild/Forgekit/path_split.h"
#include "platform/bytes/big_endian.h"

namespace imagebuild {

FstBuilder::FstBuilder() { root_ = NewNode(nullptr, "<root>", true); }

FstNode* FstBuilder::NewNode(FstNode* parent, std::string_view name, bool isDirectory) {
    auto node = std::make_unique<FstNode>();
    node->parent = parent;
    node->isDirectory = isDirectory;
    node->name.assign(name);
    node->nameOffset = static_cast<uint32_t>(names_.size());
    names_.append(name);
    names_.push_back('\0');
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

FstNode* FstBuilder::DirectoryChain(std::string_view dirPart) {
    FstNode* current = root_;
    size_t start = 0;
    while (true) {
        size_t stop = dirPart.find('\\', start);
        std::string_view component =
            dirPart.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        auto found = current->dirByName.find(std::string(component));
        if (found != current->dirByName.end()) {
            current = found->second;
        } else {
            FstNode* dir = NewNode(current, component, true);
            current->dirs.push_back(dir);
            current->dirByName.emplace(dir->name, dir);
            current = dir;
        }
        if (stop == std::string_view::npos) return current;
        start = stop + 1;
    }
}

void FstBuilder::AddEntry(std::string_view name, uint32_t offset, uint32_t length) {
    std::string filePart, dirPart;
    FstNode* dir;
    if (SplitPathAtBackslash(name, filePart, dirPart)) {
        dir = DirectoryChain(dirPart);
        if (!filePart.empty() && filePart.back() == '.') return;  // a directory marker
    } else {
        if (!name.empty() && name.front() == '.') return;
        dir = root_;
        filePart.assign(name);
    }
    FstNode* file = NewNode(dir, filePart, false);
    file->word1 = offset;
    file->word2 = length;
    dir->files.push_back(file);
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
        for (FstNode* file : dir->files) {
            file->index = counter++;
            order.push_back(file);
        }
        stack.push_back({dir, parentIndex, 0});
    };
    enter(root_, 0);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.nextChild < top.dir->dirs.size()) {
            FstNode* child = top.dir->dirs[top.nextChild++];
            enter(child, top.dir->index);
        } else {
            top.dir->word1 = top.parentIndex;
            top.dir->word2 = counter;
            stack.pop_back();
        }
    }
    return order;
}

static void Put32(std::string& out, uint32_t value) { platform::bigendian::append32(out, value); }

std::string FstBytes(const std::vector<const FstNode*>& order, const std::string& nameTable) {
    std::string out;
    out.reserve(order.size() * 12 + nameTable.size() + 32);
    for (const FstNode* node : order) {
        Put32(out, node->isDirectory ? (0x01000000u | node->nameOffset) : node->nameOffset);
        Put32(out, node->word1);
        Put32(out, node->word2);
    }
    out += nameTable;
    out.append(32 - out.size() % 32, '\0');  // 1 to 32 bytes: a full 32 when already aligned
    return out;
}

}  // namespace imagebuild
