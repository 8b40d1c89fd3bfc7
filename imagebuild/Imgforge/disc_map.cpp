#include "imagebuild/Imgforge/disc_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "imagebuild/paths/kit_paths.h"
#include "platform/bytes/big_endian.h"
#include "platform/drives/path_convert.h"

namespace imagebuild {

namespace {

// A system file's record, its caller's until a list takes it.
std::unique_ptr<MappedDiscFile> NewSystemFile(const char* name, uint32_t offset, uint32_t length) {
    std::unique_ptr<MappedDiscFile> file(new MappedDiscFile);
    file->SetName(const_cast<char*>(name));
    file->offset = offset;
    file->length = length;
    return file;
}

// A number as "%8.1lx" prints it: lower-case hexadecimal digits, at least one, right-aligned
// in eight places (a 32-bit value never needs more). Returns the end of the field. The eight
// digits are made at once, a nibble a byte, and the leading zeros but the last turned into blanks.
inline char* PutHex8(char* out, uint32_t value) {
    uint64_t x = value;
    // The nibbles spread one to a byte, the lowest nibble in the lowest byte.
    x = ((x & 0xFFFF0000ull) << 16) | (x & 0x0000FFFFull);
    x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
    x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
    // A byte of 10 or more gets a letter: 'a' - 10 in place of '0'.
    const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
    // The digits above the highest that is not 0 (the lowest always shows) become blanks.
    const int shown = value == 0 ? 1 : (35 - std::countl_zero(value)) / 4;
    const uint64_t blanks = shown == 8 ? 0 : ~0ull << (8 * shown);
    x = (x & ~blanks) | (0x2020202020202020ull & blanks);
    // The highest digit first: the bytes of the word in the other order.
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out, &x, 8);
    return out + 8;
}

// The log is written in pieces of about this size, the map in pieces of this one.
constexpr size_t kLogPiece = 256 * 1024;
constexpr size_t kMapPiece = 64 * 1024;

// The bytes of one output gathered in a buffer of its own and written in pieces of about its size.
// A record asks for the room it may need, fills it and says where it ended, so that the 100,000
// records of a large layout are made without a call or a capacity check of their own for each
// field (imgforge_100000_over_fat_walk needs the disc map and its log made at a few instructions
// a byte). A stream that is null takes nothing.
class PieceWriter {
public:
    PieceWriter(FILE* file, size_t piece) : file_(file), bytes_(file ? piece : 0) {}

    bool active() const { return file_ != nullptr; }
    // Room for `size` bytes after those held, the held ones written first when they leave too little.
    char* Room(size_t size) {
        if (used_ + size > bytes_.size()) {
            Flush();
            if (size > bytes_.size()) bytes_.resize(size);
        }
        return bytes_.data() + used_;
    }
    // The bytes up to `end`, in the room Room gave, are held.
    void Filled(const char* end) { used_ = static_cast<size_t>(end - bytes_.data()); }
    // A text larger than the buffer goes to the stream as it is, after the bytes held.
    void Put(std::string_view text) {
        if (text.size() > bytes_.size()) {
            Flush();
            written_ = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && written_;
            return;
        }
        char* at = Room(text.size());
        std::memcpy(at, text.data(), text.size());
        Filled(at + text.size());
    }
    void Flush() {
        if (used_ == 0) return;
        written_ = std::fwrite(bytes_.data(), 1, used_, file_) == used_ && written_;
        used_ = 0;
    }
    // Whether every piece reached the stream.
    bool written() const { return written_; }

private:
    FILE* file_;
    std::vector<char> bytes_;
    size_t used_ = 0;
    bool written_ = true;
};

void LogListing(PieceWriter& log, const char* title, const NameTable& table) {
    log.Put("\nTable offset ");
    log.Put(title);
    log.Put(" /name\n");
    log.Put(std::string(34, '=') + '\n');
    for (const auto& [offset, name] : table.Entries()) {
        char* at = PutHex8(log.Room(8 + 2 + name.size() + 1), offset);
        *at++ = ' ';
        *at++ = ' ';
        at = std::copy(name.begin(), name.end(), at);
        *at++ = '\n';
        log.Filled(at);
    }
}

}  // namespace

bool IsDirectoryMarker(const DiscFile& file) { return IsDirectoryMarkerName(file.name ? file.name : ""); }

std::optional<std::string> DiscMapName(const std::string& layoutDir) {
    if (!platform::isDriveFormPath(layoutDir) || layoutDir.size() < 5 || layoutDir[2] != '\\') return std::nullopt;
    std::string name = layoutDir;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] == '\\') name[i] = '_';
    name.resize(name.size() - 2);
    return name + "fst.bin";
}

uint32_t NameTable::Add(std::string_view name) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const auto hash = static_cast<uint32_t>(platform::ascii::HashExact{}(name));
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const auto& [offset, stored] = entries_[slots_[at] - 1];
        if (hashes_[at] == hash && stored == name) return offset;
    }
    const auto offset = static_cast<uint32_t>(bytes_.size());
    bytes_ += name;
    bytes_.push_back('\0');
    entries_.emplace_back(offset, name);
    slots_[at] = static_cast<uint32_t>(entries_.size());
    hashes_[at] = hash;
    return offset;
}

void NameTable::Grow() {
    const size_t size = std::max<size_t>(64, slots_.size() * 2);
    slots_.assign(size, 0);
    hashes_.assign(size, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto hash = static_cast<uint32_t>(platform::ascii::HashExact{}(entries_[i].second));
        size_t at = hash & (size - 1);
        while (slots_[at] != 0) at = (at + 1) & (size - 1);
        slots_[at] = static_cast<uint32_t>(i + 1);
        hashes_[at] = hash;
    }
}

int WriteDiscMap(const std::string& layoutDir, const BuildSettings& settings, const platform::DriveTable& drives,
                 FILE* out) {
    const auto mapName = DiscMapName(layoutDir);
    if (!mapName) return -1;
    FILE* map = OpenKitFile(*mapName, "wb", drives);
    if (!map) return -1;
    // The two name tables are kept in memory: no temporary files beside the layout are needed.
    // The log is made in memory and written in large pieces.
    FILE* log = OpenKitFile(layoutDir + "\\kvxfst.log", "w", drives);
    PieceWriter logText(log, kLogPiece);
    if (log) {
        logText.Put(
            "    word     byte     byte     byte  dirname filename    first      vxq\n"
            "  offset   length   offset      end   offset   offset  cluster     name\n");
        logText.Put(std::string(71, '=') + '\n');
    }

    DiscFileList& system = SystemFiles();
    system.Clear();
    system.Add(NewSystemFile("..\\boot.bin", 0, 0x440).release());
    system.Add(NewSystemFile("\\hd0\\bi2.bin", 0x440, 0x2000).release());
    system.Add(NewSystemFile("..\\appldr.bin", 0x2440, 0x1E000).release());
    system.Add(NewSystemFile("..\\fst.bin", settings.fstStart, settings.fstSize).release());

    NameTable dirNames, fileNames;
    LookUpFirstClusters(KitForm(settings.dvdRoot, drives), DvdFiles, system, dirNames, fileNames, drives, out);

    // The map goes out in pieces as its records are made; the name tables follow as they are.
    PieceWriter bytes(map, kMapPiece);
    constexpr size_t kRecordBytes = 20;
    // "%8.1lx %8.1lx %8.1lx %8.1lx %8.1lx %8.1lx  %8.1lx " before the name.
    constexpr size_t kLogFieldBytes = 7 * 9 + 1;
    auto record = [&](DiscFile& entry) {
        const std::string_view name = entry.name ? entry.name : "";
        if (IsDirectoryMarkerName(name)) return;
        auto& file = static_cast<MappedDiscFile&>(entry);
        const uint32_t lastByte = file.offset + file.length - 1;
        auto* words = reinterpret_cast<uint8_t*>(bytes.Room(kRecordBytes));
        platform::bigendian::store32(words, file.offset);
        platform::bigendian::store32(words + 4, lastByte);
        platform::bigendian::store32(words + 8, file.firstCluster);
        platform::bigendian::store32(words + 12, file.fileNameOffset);
        platform::bigendian::store32(words + 16, file.dirNameOffset);
        bytes.Filled(reinterpret_cast<char*>(words + kRecordBytes));
        if (logText.active()) {
            char* const line = logText.Room(kLogFieldBytes + name.size() + 1);
            char* at = line;
            for (const uint32_t value :
                 {file.offset / 4, file.length, file.offset, lastByte, file.dirNameOffset, file.fileNameOffset}) {
                at = PutHex8(at, value);
                *at++ = ' ';
            }
            *at++ = ' ';
            at = PutHex8(at, file.firstCluster);
            *at++ = ' ';
            std::memcpy(at, name.data(), name.size());
            at += name.size();
            *at++ = '\n';
            logText.Filled(at);
        }
    };
    for (DiscFileList* list : {&system, &DvdFiles}) {
        if (settings.placement == 1) {
            for (DiscFile* entry = list->first; entry; entry = entry->next) record(*entry);
        } else {
            for (DiscFile* entry = list->last; entry; entry = entry->prev) record(*entry);
        }
    }
    auto* trailer = reinterpret_cast<uint8_t*>(bytes.Room(kRecordBytes));
    for (int i = 0; i < 4; ++i) platform::bigendian::store32(trailer + 4 * i, 0xFFFFFFFF);
    platform::bigendian::store32(trailer + 16, settings.dvdFillByte);
    bytes.Filled(reinterpret_cast<char*>(trailer + kRecordBytes));
    bytes.Put(dirNames.Bytes());
    bytes.Put("\x07");
    bytes.Put(fileNames.Bytes());
    bytes.Flush();

    if (log) {
        LogListing(logText, "Directory Name", dirNames);
        LogListing(logText, "File Name", fileNames);
        logText.Flush();
        FinishWrite(log);  // the log is optional: its failures are not the map's
    }
    const bool written = bytes.written();
    return FinishWrite(map) && written ? 0 : -1;
}

}  // namespace imagebuild
