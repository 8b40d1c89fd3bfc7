#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/fat/fat_names.h"

namespace platform::fat {

namespace {

constexpr size_t kEntrySize = 32;
constexpr size_t kMaxDirectoryEntries = 65536;  // the most a FAT directory can hold
constexpr size_t kMaxShortNameLength = kMaxShortNameText;
// The most name bytes one entry read can add to a listing: a long-name piece, 13 units of UTF-8 of
// at most 3 bytes each (a pair of surrogates, two units, makes 4), or a short entry, its 8.3 name
// and the same in lower case.
constexpr size_t kMaxNameBytesPerEntry = 13 * 3;
static_assert(kMaxNameBytesPerEntry >= 2 * kMaxShortNameText);
constexpr uint64_t kFatBlockSize = 65536;
constexpr uint8_t kAttrVolumeId = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
bool powerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Names as a directory compares them; most names looked up are given in the case stored.
bool sameName(std::string_view stored, std::string_view name) { return stored == name || NameEqual{}(stored, name); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The position of the last '/' or '\\' in the path, or npos.
size_t lastSeparator(std::string_view path) {
    if (path.empty()) return std::string_view::npos;
    const auto* backslash = static_cast<const char*>(::memrchr(path.data(), '\\', path.size()));
    // Only the text after the last backslash can hold a later slash.
    const size_t from = backslash ? static_cast<size_t>(backslash - path.data()) + 1 : 0;
    const auto* slash = static_cast<const char*>(::memrchr(path.data() + from, '/', path.size() - from));
    const char* last = slash ? slash : backslash;
    return last ? static_cast<size_t>(last - path.data()) : std::string_view::npos;
}

// A volume this reader does not understand, and why.
Status notFat(const char* why) { return Status(StatusCode::Malformed, 0, why); }

// Collects the long-name pieces that precede a short entry.
class LongNameAssembler {
public:
    void reset() { expected_ = 0; }

    void piece(const uint8_t* e) {
        uint8_t ord = e[0];
        uint8_t number = ord & 0x1F;
        if (ord & 0x40) {
            if (number == 0 || number > kMaxPieces) {
                reset();
                return;
            }
            count_ = static_cast<size_t>(number) * kUnitsPerPiece;
            checksum_ = e[13];
            expected_ = number;
        } else if (expected_ == 0 || number != expected_ - 1 || e[13] != checksum_ || number == 0) {
            reset();
            return;
        }
        expected_ = number;
        // Every piece from the last down to the first comes before the short entry takes the name,
        // so each unit up to count_ is written before it is read. A piece holds its 13 units in
        // three runs: 5 from byte 1, 6 from byte 14 and 2 from byte 28.
        char16_t* units = units_ + static_cast<size_t>(number - 1) * kUnitsPerPiece;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(units, e + 1, 10);
            std::memcpy(units + 5, e + 14, 12);
            std::memcpy(units + 11, e + 28, 4);
        } else {
            static const int kOffsets[kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (int i = 0; i < kUnitsPerPiece; ++i) units[i] = static_cast<char16_t>(le16(e + kOffsets[i]));
        }
        if (number == 1) expected_ = -1;  // complete: waiting for its short entry
    }

    // Writes the long name at `out` when a complete run of pieces belongs to this short entry, and
    // returns its end (at most kMaxNameBytesPerEntry bytes for each piece); null when it has none.
    char* take(const uint8_t* shortEntry, char* out) {
        char* end = nullptr;
        if (expected_ == -1 && shortNameChecksum(shortEntry) == checksum_) {
            // The usual name is all ASCII: its bytes are written while its end is looked for.
            size_t length = 0;
            bool plain = true;
            // Four units at a time while all are ASCII and none is 0 (0xFFFF is no ASCII unit).
            constexpr uint64_t kLanes = 0x0001000100010001ull;
            while (length + 4 <= count_) {
                uint64_t four;
                std::memcpy(&four, units_ + length, sizeof four);
                if ((four & (kLanes * 0xFF80)) != 0 || ((four - kLanes) & ~four & (kLanes * 0x8000)) != 0) break;
                if constexpr (std::endian::native == std::endian::little) {
                    // The four low bytes side by side with two shifts, and stored at once.
                    uint64_t packed = four | (four >> 8);
                    packed &= 0x0000FFFF0000FFFFull;
                    packed |= packed >> 16;
                    const auto bytes = static_cast<uint32_t>(packed);
                    std::memcpy(out + length, &bytes, sizeof bytes);
                } else {
                    for (size_t i = 0; i < 4; ++i) out[length + i] = static_cast<char>(units_[length + i]);
                }
                length += 4;
            }
            for (; length < count_ && units_[length] != 0 && units_[length] != 0xFFFF; ++length) {
                plain = plain && units_[length] < 0x80;
                out[length] = static_cast<char>(units_[length]);
            }
            if (length > 0) {
                if (plain) {
                    end = out + length;
                } else {
                    std::string text;
                    appendUtf8(text, units_, length);
                    end = std::copy(text.begin(), text.end(), out);
                }
            }
        }
        reset();
        return end;
    }

private:
    static constexpr int kUnitsPerPiece = 13;
    static constexpr int kMaxPieces = 20;
    int expected_ = 0;
    uint8_t checksum_ = 0;
    size_t count_ = 0;
    char16_t units_[kMaxPieces * kUnitsPerPiece] = {};
};

}  // namespace

Result<std::unique_ptr<FatVolume>> FatVolume::openFile(const std::string& path, uint64_t offset) {
    Result<std::unique_ptr<FileByteSource>> source = FileByteSource::open(path);
    if (!source) return source.status();
    return open(std::move(*source), offset);
}

Result<std::unique_ptr<FatVolume>> FatVolume::open(std::unique_ptr<ByteSource> source, uint64_t offset) {
    if (!source) {
        return notFat("no source");
    }
    uint8_t bs[512];
    if (!source->readAt(offset, bs, sizeof bs)) {
        return notFat("cannot read the boot sector");
    }
    if (bs[510] != 0x55 || bs[511] != 0xAA) {
        return notFat("no boot sector signature");
    }

    FatGeometry g;
    g.bytesPerSector = le16(bs + 0x0B);
    g.sectorsPerCluster = bs[0x0D];
    g.reservedSectors = le16(bs + 0x0E);
    g.fatCount = bs[0x10];
    g.rootEntryCount = le16(bs + 0x11);
    g.totalSectors = le16(bs + 0x13) ? le16(bs + 0x13) : le32(bs + 0x20);
    g.sectorsPerFat = le16(bs + 0x16) ? le16(bs + 0x16) : le32(bs + 0x24);
    bool fat32Layout = le16(bs + 0x16) == 0;

    if (g.bytesPerSector < 512 || g.bytesPerSector > 4096 || !powerOfTwo(g.bytesPerSector)) {
        return notFat("bad bytes per sector");
    }
    if (!powerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128) {
        return notFat("bad sectors per cluster");
    }
    if (g.reservedSectors == 0) {
        return notFat("no reserved sectors");
    }
    if (g.fatCount == 0) {
        return notFat("no FAT");
    }
    if (g.sectorsPerFat == 0) {
        return notFat("FAT of no sectors");
    }

    g.rootDirSectors = (static_cast<uint64_t>(g.rootEntryCount) * kEntrySize + g.bytesPerSector - 1) / g.bytesPerSector;
    g.rootDirSector = g.reservedSectors + static_cast<uint64_t>(g.fatCount) * g.sectorsPerFat;
    g.firstDataSector = g.rootDirSector + g.rootDirSectors;
    if (g.firstDataSector >= g.totalSectors) {
        return notFat("no data area");
    }
    uint64_t clusters = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
    if (clusters == 0) {
        return notFat("no data clusters");
    }

    FatType type = clusters < 4085 ? FatType::Fat12 : clusters < 65525 ? FatType::Fat16 : FatType::Fat32;
    if (type == FatType::Fat32) {
        if (!fat32Layout || g.rootEntryCount != 0) {
            return notFat("FAT32 cluster count with a FAT16 layout");
        }
        uint16_t extFlags = le16(bs + 0x28);
        if (extFlags & 0x80) g.activeFat = extFlags & 0x0F;
        if (g.activeFat >= g.fatCount) {
            return notFat("bad active FAT");
        }
    } else if (g.rootEntryCount == 0) {
        return notFat("no root directory");
    }
    // The FAT must have room for an entry per cluster; clusters beyond it cannot be addressed.
    uint64_t fatBytes = g.sectorsPerFat * g.bytesPerSector;
    uint64_t entriesInFat = type == FatType::Fat12   ? fatBytes * 2 / 3
                            : type == FatType::Fat16 ? fatBytes / 2
                                                     : fatBytes / 4;
    if (entriesInFat < 3) {
        return notFat("FAT too small");
    }
    clusters = std::min<uint64_t>(clusters, entriesInFat - 2);
    clusters = std::min<uint64_t>(clusters, 0x0FFFFFF5);
    g.clusterCount = static_cast<uint32_t>(clusters);
    if (type == FatType::Fat32) {
        g.rootCluster = le32(bs + 0x2C);
        if (g.rootCluster < 2 || g.rootCluster - 2 >= g.clusterCount) {
            return notFat("bad root cluster");
        }
    }
    return std::unique_ptr<FatVolume>(new FatVolume(std::move(source), offset, type, g));
}

const char* FatVolume::typeName() const {
    switch (type_) {
        case FatType::Fat12: return "FAT12";
        case FatType::Fat16: return "FAT16";
        case FatType::Fat32: return "FAT32";
    }
    return "FAT";
}

uint32_t FatVolume::endOfChainMark() const {
    switch (type_) {
        case FatType::Fat12: return 0xFF8;
        case FatType::Fat16: return 0xFFF8;
        case FatType::Fat32: return 0x0FFFFFF8;
    }
    return 0x0FFFFFF8;
}

bool FatVolume::readFatBytes(uint64_t fatOffset, uint8_t* out, size_t length) {
    const uint64_t fatBytes = geometry_.sectorsPerFat * geometry_.bytesPerSector;
    if (fatOffset > fatBytes || length > fatBytes - fatOffset) return false;
    const uint64_t fatStart = offset_ + (geometry_.reservedSectors + geometry_.activeFat * geometry_.sectorsPerFat) *
                                            static_cast<uint64_t>(geometry_.bytesPerSector);
    while (length > 0) {
        uint64_t block = fatOffset / kFatBlockSize;
        auto it = fatBlocks_.find(block);
        if (it == fatBlocks_.end()) {
            uint64_t start = block * kFatBlockSize;
            size_t size = static_cast<size_t>(std::min<uint64_t>(kFatBlockSize, fatBytes - start));
            std::vector<uint8_t> bytes(size);
            if (!source_->readAt(fatStart + start, bytes.data(), size)) return false;
            it = fatBlocks_.emplace(block, std::move(bytes)).first;
        }
        size_t within = static_cast<size_t>(fatOffset - block * kFatBlockSize);
        size_t n = std::min(length, it->second.size() - within);
        std::memcpy(out, it->second.data() + within, n);
        out += n;
        fatOffset += n;
        length -= n;
    }
    return true;
}

std::optional<uint32_t> FatVolume::nextCluster(uint32_t cluster) {
    if (cluster < 2 || cluster - 2 >= geometry_.clusterCount) return std::nullopt;
    uint8_t b[4];
    switch (type_) {
        case FatType::Fat12: {
            uint64_t at = cluster + cluster / 2;
            if (!readFatBytes(at, b, 2)) return std::nullopt;
            uint16_t v = le16(b);
            return (cluster & 1) ? (v >> 4) : (v & 0x0FFF);
        }
        case FatType::Fat16:
            if (!readFatBytes(static_cast<uint64_t>(cluster) * 2, b, 2)) return std::nullopt;
            return le16(b);
        case FatType::Fat32:
            if (!readFatBytes(static_cast<uint64_t>(cluster) * 4, b, 4)) return std::nullopt;
            return le32(b) & 0x0FFFFFFF;
    }
    return std::nullopt;
}

std::optional<std::vector<uint32_t>> FatVolume::chain(uint32_t first) {
    std::vector<uint32_t> chain;
    uint32_t cluster = first;
    const uint32_t end = endOfChainMark();
    while (true) {
        if (cluster < 2 || cluster - 2 >= geometry_.clusterCount) return std::nullopt;
        if (chain.size() >= geometry_.clusterCount) return std::nullopt;  // longer than the volume: a loop
        chain.push_back(cluster);
        auto next = nextCluster(cluster);
        if (!next) return std::nullopt;
        if (*next >= end) return chain;
        cluster = *next;
    }
}

bool FatVolume::readDirectoryBytes(uint32_t firstCluster, bool isRoot, ReadBuffer& bytes) {
    const uint64_t bps = geometry_.bytesPerSector;
    if (isRoot && type_ != FatType::Fat32) {
        size_t size =
            static_cast<size_t>(std::min<uint64_t>(geometry_.rootEntryCount, kMaxDirectoryEntries) * kEntrySize);
        bytes.resize(size);
        return source_->readAt(offset_ + geometry_.rootDirSector * bps, bytes.data(), size).ok();
    }
    // The chain first (the FAT is read in blocks), then each run of consecutive clusters in one
    // read, up to the cluster in which the entries end.
    const uint32_t clusterBytes = bytesPerCluster();
    const size_t maxClusters = std::max<size_t>(1, kMaxDirectoryEntries * kEntrySize / clusterBytes);
    std::vector<uint32_t> clusters;
    uint32_t cluster = firstCluster;
    const uint32_t end = endOfChainMark();
    while (clusters.size() < maxClusters && clusters.size() < geometry_.clusterCount) {
        if (cluster < 2 || cluster - 2 >= geometry_.clusterCount) break;
        clusters.push_back(cluster);
        auto next = nextCluster(cluster);
        if (!next || *next >= end) break;
        cluster = *next;
    }
    auto clusterPosition = [&](uint32_t c) {
        return offset_ + (geometry_.firstDataSector + static_cast<uint64_t>(c - 2) * geometry_.sectorsPerCluster) * bps;
    };
    for (size_t first = 0; first < clusters.size();) {
        size_t stop = first + 1;
        while (stop < clusters.size() && clusters[stop] == clusters[stop - 1] + 1) ++stop;
        const size_t at = bytes.size();
        bytes.resize(at + (stop - first) * clusterBytes);
        if (!source_->readAt(clusterPosition(clusters[first]), bytes.data() + at, bytes.size() - at)) {
            // Keep the clusters of the run that can be read, up to the first that cannot.
            size_t good = 0;
            while (first + good < stop && source_->readAt(clusterPosition(clusters[first + good]),
                                                          bytes.data() + at + good * clusterBytes, clusterBytes))
                ++good;
            bytes.resize(at + good * clusterBytes);
            if (first + good < stop) return !bytes.empty();
        }
        // A cluster whose entries already ended needs no successor.
        for (size_t i = at; i < bytes.size(); i += kEntrySize) {
            if (bytes[i] == 0x00) {
                bytes.resize(at + ((i - at) / clusterBytes + 1) * clusterBytes);
                return true;
            }
        }
        first = stop;
    }
    return !bytes.empty();
}

const FatListing* FatVolume::listingOf(uint32_t firstCluster, bool isRoot) {
    uint32_t key = isRoot && type_ != FatType::Fat32 ? 0 : firstCluster;
    auto found = listings_.find(key);
    if (found != listings_.end()) return found->second.get();
    auto listing = std::make_unique<FatListing>();
    if (!parseListing(firstCluster, isRoot, *listing)) return nullptr;
    return listings_.emplace(key, std::move(listing)).first->second.get();
}

void FatListing::clear() {
    names_.clear();
    entries_.clear();
    longNames_.slots.clear();
    longNames_.hashes.clear();
    shortNames_.slots.clear();
    shortNames_.hashes.clear();
    shortNamesBuilt_ = false;
}

bool FatVolume::parseListing(uint32_t firstCluster, bool isRoot, FatListing& listing) {
    listing.clear();
    ReadBuffer& bytes = directoryBytes_;
    bytes.clear();
    if (!readDirectoryBytes(firstCluster, isRoot, bytes)) return false;

    // The names go into the listing's buffer, made large enough for every name that the bytes can
    // give before the first is written, so that the entries view their names as they are made and
    // no name is appended to a growing text (every entry of every directory the image builder reads
    // comes this way: imgforge_100000_over_fat_walk). The entries are at most one an entry read.
    const size_t rawEntries = bytes.size() / kEntrySize;
    listing.entries_.reserve(rawEntries);
    listing.names_.resize(rawEntries * kMaxNameBytesPerEntry);
    char* const names = listing.names_.data();
    char* end = names;
    LongNameAssembler longName;
    for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const uint8_t* e = bytes.data() + at;
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5) {
            longName.reset();
            continue;
        }
        uint8_t attributes = e[11];
        if ((attributes & 0x3F) == kAttrLongName) {
            longName.piece(e);
            continue;
        }
        if (attributes & kAttrVolumeId) {
            longName.reset();
            continue;
        }
        if (e[0] == '.' && (e[1] == ' ' || (e[1] == '.' && e[2] == ' '))) {
            longName.reset();
            continue;
        }

        FatDirEntry& entry = listing.entries_.emplace_back();
        char* const shortName = end;
        end = putShortNameText(end, e);
        entry.shortName = std::string_view(shortName, static_cast<size_t>(end - shortName));
        if (char* const taken = longName.take(e, end)) {
            entry.name = std::string_view(end, static_cast<size_t>(taken - end));
            end = taken;
        } else if ((e[12] & 0x18) == 0) {
            entry.name = entry.shortName;  // no lower-case flags: shown as stored
        } else {
            char* const shown = end;
            end = putShortNameText(end, e, e[12]);
            entry.name = std::string_view(shown, static_cast<size_t>(end - shown));
        }
        entry.attributes = attributes;
        uint32_t low = le16(e + 26);
        uint32_t high = type_ == FatType::Fat32 ? le16(e + 20) : 0;
        entry.firstCluster = (high << 16) | low;
        entry.size = (attributes & kAttrDirectory) ? 0 : le32(e + 28);
    }
    listing.index();
    return true;
}

void FatListing::NameIndex::build(const std::vector<FatDirEntry>& entries, std::string_view FatDirEntry::*which) {
    size_t size = 16;
    while (size < entries.size() * 2) size *= 2;  // at most half the slots taken
    const size_t mask = size - 1;
    slots.assign(size, 0);
    hashes.assign(size, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string_view name = entries[i].*which;
        const auto hash = static_cast<uint32_t>(NameHash{}(name));
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                slots[at] = static_cast<uint32_t>(i + 1);
                hashes[at] = hash;
                break;
            }
            if (hashes[at] == hash && sameName(entries[slots[at] - 1].*which, name)) break;  // the first is kept
        }
    }
}

size_t FatListing::NameIndex::find(const std::vector<FatDirEntry>& entries, std::string_view FatDirEntry::*which,
                                   std::string_view name, uint32_t hash) const {
    if (slots.empty()) return entries.size();
    const size_t mask = slots.size() - 1;
    for (size_t at = hash & mask; slots[at] != 0; at = (at + 1) & mask)
        if (hashes[at] == hash && sameName(entries[slots[at] - 1].*which, name)) return slots[at] - 1;
    return entries.size();
}

void FatListing::index() { longNames_.build(entries_, &FatDirEntry::name); }

const FatDirEntry* FatListing::find(std::string_view name) const {
    const auto hash = static_cast<uint32_t>(NameHash{}(name));
    size_t found = longNames_.find(entries_, &FatDirEntry::name, name, hash);
    // An 8.3 name is at most "NAME1234.EXT": a longer name is no entry's short name. Of an
    // entry's long name and an earlier entry's short name, the earlier entry answers.
    if (name.size() <= kMaxShortNameLength) {
        if (!shortNamesBuilt_) {
            shortNames_.build(entries_, &FatDirEntry::shortName);
            shortNamesBuilt_ = true;
        }
        found = std::min(found, shortNames_.find(entries_, &FatDirEntry::shortName, name, hash));
    }
    return found < entries_.size() ? &entries_[found] : nullptr;
}

std::optional<FatDirEntry> FatVolume::find(std::string_view path) {
    const FatDirEntry* entry = nullptr;
    if (!resolve(path, &entry)) return std::nullopt;
    if (entry) return *entry;
    FatDirEntry root;
    root.attributes = kAttrDirectory;
    root.firstCluster = geometry_.rootCluster;
    return root;
}

const FatDirEntry* FatVolume::findEntry(std::string_view path) {
    const FatDirEntry* entry = nullptr;
    return resolve(path, &entry) ? entry : nullptr;
}

bool FatVolume::resolve(std::string_view path, const FatDirEntry** out) {
    const size_t cut = lastSeparator(path);
    const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (cut == std::string_view::npos || last.empty() || last == "." || last == "..") return walk(path, out);
    // The directory part once for all the files in it, then the name in that directory.
    const std::string_view dirPart = path.substr(0, cut);
    const FatDirEntry* dir = nullptr;
    if (lastDirectory_ && dirPart == lastDirectory_->first) {
        dir = lastDirectory_->second;  // files come directory by directory
    } else {
        auto known = directories_.find(dirPart);
        if (known == directories_.end()) {
            if (!walk(dirPart, &dir)) return false;
            known = directories_.emplace(std::string(dirPart), dir).first;
        }
        lastDirectory_ = &*known;
        dir = known->second;
    }
    const FatDirEntry* entry = child(dir, last);
    if (!entry) return false;
    *out = entry;
    return true;
}

const FatListing* FatVolume::listingOfDirectory(const FatDirEntry* dir) {
    if (!dir) return listingOf(geometry_.rootCluster, true);
    if (!dir->isDirectory() || dir->firstCluster == 0) return nullptr;
    return listingOf(dir->firstCluster, false);
}

const FatDirEntry* FatVolume::child(const FatDirEntry* dir, std::string_view name) {
    const FatListing* listing = listingOfDirectory(dir);
    return listing ? listing->find(name) : nullptr;
}

bool FatVolume::walk(std::string_view path, const FatDirEntry** out) {
    // The directories passed, so that ".." can go back up; null stands for the root.
    std::vector<const FatDirEntry*> trail{nullptr};
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t stop = pos;
        while (stop < path.size() && !isSeparator(path[stop])) ++stop;
        std::string_view part = path.substr(pos, stop - pos);
        pos = stop + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (trail.size() > 1) trail.pop_back();
            continue;
        }
        const FatDirEntry* entry = child(trail.back(), part);
        if (!entry) return false;
        trail.push_back(entry);
    }
    *out = trail.back();
    return true;
}

const std::vector<FatDirEntry>* FatVolume::list(std::string_view path) {
    const FatListing* found = listing(path);
    return found ? &found->entries() : nullptr;
}

const FatListing* FatVolume::listing(std::string_view path) {
    const FatDirEntry* dir = nullptr;
    if (!resolve(path, &dir)) return nullptr;
    return listingOfDirectory(dir);
}

bool FatVolume::readListing(std::string_view path, FatListing& into) {
    into.clear();
    const FatDirEntry* dir = nullptr;
    if (!resolve(path, &dir)) return false;
    if (!dir) return parseListing(geometry_.rootCluster, true, into);
    // A failed read leaves the listing empty: its entries come only once the bytes are read.
    return dir->isDirectory() && dir->firstCluster != 0 && parseListing(dir->firstCluster, false, into);
}

}  // namespace platform::fat
