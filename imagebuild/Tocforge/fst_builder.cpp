/*
 * Turns DvdFiles entries into fst.bin. AddEntry splits each name at its last backslash, makes any
 * missing directories along the path, and chains the file onto its directory's list, appending
 * every name to one NUL-separated table. Number must run after the last AddEntry and before
 * output: it fixes each directory's index and subtree end in preorder. ForEachEntry then reads
 * those to produce 12-byte big-endian entries, which are followed by the name table and zero fill.
 */
#include "imagebuild/Tocforge/fst_builder.h"

#include "imagebuild/Forgekit/path_split.h"

#include <utility>
#include <vector>

#include "platform/bytes/big_endian.h"

namespace imagebuild {

// The root is directory 0, its own parent, with its name at name-table offset 0.
FstBuilder::FstBuilder() { NewDirectory(0, "<root>"); }

void FstBuilder::Reserve(size_t entries, size_t nameBytes) {
    files_.reserve(files_.size() + entries);
    // An entry adds its file part, and at most its directory part's components, each with a zero.
    names_.reserve(names_.size() + nameBytes);
}

uint32_t FstBuilder::AppendName(std::string_view name) {
    const auto offset = static_cast<uint32_t>(names_.size());
    names_.append(name);
    names_.push_back('\0');
    return offset;
}

uint32_t FstBuilder::NewDirectory(uint32_t parent, std::string_view name) {
    const auto id = static_cast<uint32_t>(directories_.size());
    Directory& dir = directories_.emplace_back();
    dir.parent = parent;
    dir.name.assign(name);
    dir.nameOffset = AppendName(name);
    return id;
}

uint32_t FstBuilder::DirectoryChain(std::string_view dirPart) {
    // Consecutive entries in one directory skip the walk: the cached result is reused when the
    // directory part matches the last one exactly.
    if (lastDirValid_ && dirPart == lastDirPart_) return lastDir_;
    uint32_t current = 0;
    size_t start = 0;
    while (true) {
        // Two backslashes in a row give an empty component, which is looked up and made like any
        // other name.
        size_t stop = dirPart.find('\\', start);
        std::string_view component =
            dirPart.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        auto found = directories_[current].byName.find(component);
        if (found != directories_[current].byName.end()) {
            current = found->second;
        } else {
            const uint32_t made = NewDirectory(current, component);
            directories_[current].directories.push_back(made);
            directories_[current].byName.emplace(directories_[made].name, made);
            current = made;
        }
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
    lastDirPart_.assign(dirPart);
    lastDir_ = current;
    lastDirValid_ = true;
    return current;
}

void FstBuilder::AddEntry(std::string_view name, uint32_t offset, uint32_t length) {
    const size_t cut = LastBackslash(name);
    std::string_view filePart;
    uint32_t dir = 0;
    if (cut != std::string_view::npos) {
        filePart = name.substr(cut + 1);
        dir = DirectoryChain(name.substr(0, cut));
        // The directory chain is already made, so a marker ending in "." still creates its
        // directories; it just adds no file.
        if (!filePart.empty() && filePart.back() == '.') return;  // a directory marker
    } else {
        // A root-level name starting with "." adds nothing at all, not even a directory.
        if (!name.empty() && name.front() == '.') return;
        filePart = name;
    }
    const auto id = static_cast<uint32_t>(files_.size());
    files_.push_back(File{AppendName(filePart), offset, length, kNoFile});
    Directory& directory = directories_[dir];
    if (directory.lastFile == kNoFile) {
        directory.firstFile = id;
    } else {
        files_[directory.lastFile].next = id;
    }
    directory.lastFile = id;
    ++directory.files;
}

void FstBuilder::Number() {
    // The directories from the root down; an explicit stack keeps deep trees off the call stack.
    preorder_.clear();
    preorder_.reserve(directories_.size());
    uint32_t counter = 0;
    struct Visit {
        uint32_t dir;
        size_t nextChild;
    };
    std::vector<Visit> stack;
    auto enter = [&](uint32_t id) {
        Directory& dir = directories_[id];
        dir.index = counter;
        // A directory's own files follow it directly, so the next directory numbered gets index +
        // 1 + files; e.g. a root with 3 files is 0 and its first subdirectory is 4.
        counter += 1 + dir.files;
        preorder_.push_back(id);
        stack.push_back({id, 0});
    };
    enter(0);
    while (!stack.empty()) {
        Visit& top = stack.back();
        Directory& dir = directories_[top.dir];
        if (top.nextChild < dir.directories.size()) {
            enter(dir.directories[top.nextChild++]);
        } else {
            // Set only after every descendant is numbered, so it is the index just past the whole
            // subtree.
            dir.end = counter;
            stack.pop_back();
        }
    }
}

void PutFstBytes(const FstBuilder& builder, const std::function<void(std::string_view)>& put) {
    // The entries go out in pieces of this many bytes at the most.
    // Each entry's words are stored in place in the piece, which holds a whole number of entries
    // (no append and no size check of a text for each of 100,000 entries:
    // imgforge_100000_over_fat_walk).
    constexpr size_t kEntryBytes = 12;
    // 5461 entries of 12 bytes make 65532 bytes, so no entry is split across two pieces.
    constexpr size_t kPiece = 64 * 1024 / kEntryBytes * kEntryBytes;
    std::vector<uint8_t> piece(kPiece);
    size_t used = 0;
    builder.ForEachEntry([&](const FstEntry& entry) {
        uint8_t* words = piece.data() + used;
        // A directory puts 1 in the top byte of the first word; a file leaves only its name offset
        // there.
        platform::bigendian::store32(words, entry.isDirectory ? (0x01000000u | entry.nameOffset) : entry.nameOffset);
        platform::bigendian::store32(words + 4, entry.word1);
        platform::bigendian::store32(words + 8, entry.word2);
        used += kEntryBytes;
        if (used == kPiece) {
            put(std::string_view(reinterpret_cast<const char*>(piece.data()), used));
            used = 0;
        }
    });
    // Flushes the last partial piece, which is empty when the entry count is a multiple of 5461.
    put(std::string_view(reinterpret_cast<const char*>(piece.data()), used));
    put(builder.NameTable());
    const size_t size = builder.EntryCount() * 12 + builder.NameTable().size();
    // E.g. 10 entries and 50 name bytes make 170 bytes, so 22 zeros bring the total to 192.
    put(std::string(32 - size % 32, '\0'));  // 1 to 32 bytes: a full 32 when already aligned
}

std::string FstBytes(const FstBuilder& builder) {
    std::string out;
    // The extra 32 covers the largest possible fill, so the string is allocated only once.
    out.reserve(builder.EntryCount() * 12 + builder.NameTable().size() + 32);
    PutFstBytes(builder, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace imagebuild
