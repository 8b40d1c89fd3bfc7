// Reading a FAT12/16/32 volume straight from its raw bytes: the boot sector's geometry, cluster
// chains, directory listings and the first cluster of a file found by path.
//
// Every number read from the volume is checked against the geometry before it is used; cluster
// chains stop at the volume's cluster count, so a looping chain cannot hang a reader. Directory
// listings are read once and kept, with a hash of their names, and each directory path is walked
// once: resolving N paths costs the directory entries read once and a lookup a path. A listing
// keeps the names of all its entries in one text of its own. A pass that takes each directory in
// turn reads it into a listing of its own instead (readListing), which the volume does not keep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/status.h"
#include "platform/fat/byte_source.h"
#include "platform/fat/fat_names.h"
#include "platform/text/ascii.h"

namespace platform::fat {

enum class FatType { Fat12, Fat16, Fat32 };

// An allocator whose elements made by a resize are left as they come (not zeroed): for buffers
// that a read fills before anything looks at them.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ReadBuffer = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// The names view the text of the listing that holds the entry: valid while the volume lives, or
// while the listing of readListing holds the entry.
struct FatDirEntry {
    std::string_view name;       // long name (UTF-8) when it has one, else the 8.3 name as shown
    std::string_view shortName;  // the 8.3 name as stored ("NAME.EXT")
    uint8_t attributes = 0;
    uint32_t firstCluster = 0;  // 0 for an empty file
    uint32_t size = 0;
    bool isDirectory() const { return (attributes & 0x10) != 0; }
};

struct FatGeometry {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t rootEntryCount = 0;
    uint64_t totalSectors = 0;
    uint64_t sectorsPerFat = 0;
    uint32_t activeFat = 0;
    uint64_t rootDirSector = 0;  // FAT12/16: first sector of the fixed root directory
    uint64_t rootDirSectors = 0;
    uint64_t firstDataSector = 0;
    uint32_t clusterCount = 0;  // data clusters, numbered from 2
    uint32_t rootCluster = 0;   // FAT32: the root directory's first cluster; else 0
};

// The entries of one directory as they were read, with their names and an index of them. The
// entries' names view a text of the listing's own: they stay valid while the listing holds them.
class FatListing {
public:
    // The entries ("." and ".." left out), in on-disk order.
    const std::vector<FatDirEntry>& entries() const { return entries_; }
    // The first entry that answers to `name`, by its long or its 8.3 name without regard to ASCII
    // case (of an entry's long name and an earlier entry's 8.3 name, the earlier entry answers);
    // null when none does.
    const FatDirEntry* find(std::string_view name) const;

private:
    friend class FatVolume;
    // Open addressing over one of the entries' two names: a slot holds 0 (free) or 1 + entry
    // index, beside the hash of that name. Of two entries answering to one name the first is kept.
    struct NameIndex {
        std::vector<uint32_t> slots;
        std::vector<uint32_t> hashes;

        void build(const std::vector<FatDirEntry>& entries, std::string_view FatDirEntry::*which);
        // The index of the first entry so named, or entries.size().
        size_t find(const std::vector<FatDirEntry>& entries, std::string_view FatDirEntry::*which,
                    std::string_view name, uint32_t hash) const;
    };
    // No entries; the memory stays for the next directory.
    void clear();
    void index();

    std::vector<char, UnfilledAllocator<char>> names_;  // every entry's names, which the entries view
    std::vector<FatDirEntry> entries_;
    NameIndex longNames_;  // FatDirEntry::name, made with the listing
    // FatDirEntry::shortName, made when a name short enough to be one is first looked up.
    mutable NameIndex shortNames_;
    mutable bool shortNamesBuilt_ = false;
};

class FatVolume {
public:
    // Reads the boot sector of the volume that starts `offset` bytes into `source`. Malformed,
    // with a message that says why, when it is not a FAT volume this reader understands.
    static Result<std::unique_ptr<FatVolume>> open(std::unique_ptr<ByteSource> source, uint64_t offset);
    // The same on a block device or image file opened read-only.
    static Result<std::unique_ptr<FatVolume>> openFile(const std::string& path, uint64_t offset = 0);

    FatType type() const { return type_; }
    // "FAT12", "FAT16" or "FAT32": the file-system name of the volume.
    const char* typeName() const;
    const FatGeometry& geometry() const { return geometry_; }
    uint32_t bytesPerCluster() const { return geometry_.bytesPerSector * geometry_.sectorsPerCluster; }

    // Resolves a path relative to the volume's root: components separated by '/' or '\', each
    // matched against long and 8.3 names without regard to ASCII case; "." stays, ".." goes up.
    // The empty path is the root directory (no names). Nothing when a component is missing or
    // unreadable. The names stay valid while the volume lives.
    std::optional<FatDirEntry> find(std::string_view path);

    // The same without a copy: the entry inside the cached listing, valid while the volume
    // lives; null when missing, and for the root directory (which has no entry).
    const FatDirEntry* findEntry(std::string_view path);

    // The entries of the directory at `path` ("." and ".." left out), in on-disk order; null
    // when the path is no directory. The listing stays valid while the volume lives.
    const std::vector<FatDirEntry>* list(std::string_view path);
    // The same as a listing, to look names up in; null when the path is no directory.
    const FatListing* listing(std::string_view path);
    // The directory at `path` read anew into `into` in place of what it held (its memory serves
    // again): the volume keeps no copy, so that a pass over many directories, each once, holds one
    // listing at a time. False, and `into` empty, when the path is no directory or it cannot be
    // read.
    bool readListing(std::string_view path, FatListing& into);

    // The FAT entry of a cluster (masked to 28 bits on FAT32); nothing when out of range.
    std::optional<uint32_t> nextCluster(uint32_t cluster);
    // The clusters of the chain starting at `first`, in order, up to its end mark. Nothing when
    // the chain leaves the volume, meets a free or bad cluster or is longer than the volume.
    std::optional<std::vector<uint32_t>> chain(uint32_t first);

private:
    FatVolume(std::unique_ptr<ByteSource> source, uint64_t offset, FatType type, const FatGeometry& geometry)
        : source_(std::move(source)), offset_(offset), type_(type), geometry_(geometry) {}
    // Walks the path: false when a component is missing; *out null for the root.
    bool resolve(std::string_view path, const FatDirEntry** out);
    bool walk(std::string_view path, const FatDirEntry** out);
    // The entry called `name` in the directory `dir` (null: the root); null when there is none.
    const FatDirEntry* child(const FatDirEntry* dir, std::string_view name);
    const FatListing* listingOfDirectory(const FatDirEntry* dir);
    const FatListing* listingOf(uint32_t firstCluster, bool isRoot);
    // The entries of the directory that begins at the cluster into `listing`; false when its bytes
    // cannot be read.
    bool parseListing(uint32_t firstCluster, bool isRoot, FatListing& listing);
    bool readDirectoryBytes(uint32_t firstCluster, bool isRoot, ReadBuffer& bytes);
    bool readFatBytes(uint64_t fatOffset, uint8_t* out, size_t length);
    uint32_t endOfChainMark() const;

    std::unique_ptr<ByteSource> source_;
    uint64_t offset_;
    FatType type_;
    FatGeometry geometry_;
    std::unordered_map<uint32_t, std::unique_ptr<FatListing>> listings_;  // by first cluster, root 0
    ReadBuffer directoryBytes_;                                           // a directory's, while it is read
    // Directory parts of the paths resolved so far, as given, and the directory each names (null:
    // the root), so that the files of one directory walk its path once.
    std::unordered_map<std::string, const FatDirEntry*, ascii::HashExact, std::equal_to<>> directories_;
    const std::pair<const std::string, const FatDirEntry*>* lastDirectory_ = nullptr;  // the last one used
    std::unordered_map<uint64_t, std::vector<uint8_t>> fatBlocks_;
};

}  // namespace platform::fat
