// The least an image build must do on the emulation drive, as a program of its own: walk every
// directory of a FAT32 image from its root and read each file's first cluster number, and nothing
// else (no names decoded, no paths matched). The FAT is read in 4 KiB pieces as the directories'
// chains need them; the clusters of a directory that lie one after the other are read at once.
// Every number taken from the image is checked against its geometry before it is used.
//
// Usage: imgforge_fat_walk IMAGE   prints "files: N" (the files whose first cluster it read) and
// "clusters: S" (the sum of those clusters) and ends with 0; 1 when the image cannot be read as
// FAT32.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kFatPieceBytes = 4096;
constexpr uint8_t kAttrVolumeId = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

class Walk {
public:
    explicit Walk(int fd) : fd_(fd) {}

    bool Open() {
        uint8_t boot[512];
        if (!Read(0, boot, sizeof boot) || boot[510] != 0x55 || boot[511] != 0xAA) return false;
        bytesPerSector_ = Le16(boot + 0x0B);
        const uint32_t sectorsPerCluster = boot[0x0D];
        const uint32_t reserved = Le16(boot + 0x0E);
        const uint32_t fats = boot[0x10];
        const uint32_t sectorsPerFat = Le32(boot + 0x24);
        const uint32_t totalSectors = Le16(boot + 0x13) != 0 ? Le16(boot + 0x13) : Le32(boot + 0x20);
        if (bytesPerSector_ < 512 || sectorsPerCluster == 0 || fats == 0 || sectorsPerFat == 0 ||
            Le16(boot + 0x16) != 0)
            return false;  // not FAT32
        clusterBytes_ = bytesPerSector_ * sectorsPerCluster;
        fatStart_ = static_cast<uint64_t>(reserved) * bytesPerSector_;
        const uint64_t dataSector = reserved + static_cast<uint64_t>(fats) * sectorsPerFat;
        if (dataSector >= totalSectors) return false;
        dataStart_ = dataSector * bytesPerSector_;
        clusters_ = static_cast<uint32_t>((totalSectors - dataSector) / sectorsPerCluster);
        // The FAT holds an entry for each data cluster and the two reserved ones.
        if (static_cast<uint64_t>(clusters_ + 2) * 4 > static_cast<uint64_t>(sectorsPerFat) * bytesPerSector_)
            return false;
        fat_.assign(clusters_ + 2, 0);
        piecesRead_.assign((clusters_ + 2) * 4 / kFatPieceBytes + 1, false);
        root_ = Le32(boot + 0x2C);
        return Valid(root_);
    }

    // Every directory from the root down; false when one cannot be read.
    bool Files(long& files) {
        std::vector<uint32_t> directories{root_};
        std::vector<uint8_t> bytes;
        while (!directories.empty()) {
            const uint32_t first = directories.back();
            directories.pop_back();
            if (!ReadChain(first, bytes)) return false;
            for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
                const uint8_t* entry = bytes.data() + at;
                if (entry[0] == 0) break;  // the end of the directory
                const uint8_t attributes = entry[11];
                if (entry[0] == 0xE5 || attributes == kAttrLongName || (attributes & kAttrVolumeId)) continue;
                const uint32_t cluster = (Le16(entry + 20) << 16) | Le16(entry + 26);
                if (attributes & kAttrDirectory) {
                    if (entry[0] != '.' && Valid(cluster)) directories.push_back(cluster);
                } else {
                    ++files;
                    clusterSum_ += cluster;
                }
            }
            if (++directoriesRead_ > clusters_) return false;  // a loop of directories
        }
        return true;
    }

    uint64_t clusterSum() const { return clusterSum_; }

private:
    bool Read(uint64_t at, void* into, size_t length) {
        auto* out = static_cast<uint8_t*>(into);
        while (length > 0) {
            const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(at));
            if (n <= 0) return false;
            out += n;
            at += static_cast<uint64_t>(n);
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    bool Valid(uint32_t cluster) const { return cluster >= 2 && cluster < clusters_ + 2; }

    // The FAT entry of a cluster, its piece of the FAT read when first needed; 0 when unreadable.
    uint32_t Next(uint32_t cluster) {
        const uint32_t piece = cluster * 4 / kFatPieceBytes;
        if (!piecesRead_[piece]) {
            const uint32_t from = piece * kFatPieceBytes / 4;
            const uint32_t count = std::min<uint32_t>(kFatPieceBytes / 4, clusters_ + 2 - from);
            std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
            if (!Read(fatStart_ + static_cast<uint64_t>(from) * 4, raw.data(), raw.size())) return 0;
            for (uint32_t i = 0; i < count; ++i) fat_[from + i] = Le32(raw.data() + i * 4) & 0x0FFFFFFF;
            piecesRead_[piece] = true;
        }
        return fat_[cluster];
    }

    // The chain's clusters in order, runs of consecutive clusters read at once.
    bool ReadChain(uint32_t first, std::vector<uint8_t>& bytes) {
        bytes.clear();
        uint32_t start = first, length = 1, seen = 0;
        for (uint32_t cluster = first;; ++seen) {
            if (seen > clusters_) return false;  // a looping chain
            const uint32_t next = Next(cluster);
            if (next == cluster + 1 && Valid(next)) {
                ++length;
                cluster = next;
                continue;
            }
            const size_t at = bytes.size();
            bytes.resize(at + static_cast<size_t>(length) * clusterBytes_);
            if (!Read(dataStart_ + static_cast<uint64_t>(start - 2) * clusterBytes_, bytes.data() + at,
                      static_cast<size_t>(length) * clusterBytes_))
                return false;
            if (!Valid(next)) return next >= 0x0FFFFFF8;  // the end mark, else a broken chain
            start = cluster = next;
            length = 1;
        }
    }

    int fd_;
    uint32_t bytesPerSector_ = 0;
    uint32_t clusterBytes_ = 0;
    uint64_t fatStart_ = 0;
    uint64_t dataStart_ = 0;
    uint32_t clusters_ = 0;
    uint32_t root_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<bool> piecesRead_;
    uint64_t clusterSum_ = 0;
    uint32_t directoriesRead_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imgforge_fat_walk IMAGE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    Walk walk(fd);
    long files = 0;
    const bool read = walk.Open() && walk.Files(files);
    ::close(fd);
    if (!read) {
        std::fprintf(stderr, "imgforge_fat_walk: %s cannot be read as FAT32\n", argv[1]);
        return 1;
    }
    std::printf("files: %ld\nclusters: %llu\n", files, static_cast<unsigned long long>(walk.clusterSum()));
    return 0;
}
