// Fuzz entry: the input is a volume image; every directory reachable from the root is listed,
// every entry looked up again by its long and short name, and every chain walked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"

using platform::fat::FatVolume;
using platform::fat::MemoryByteSource;

namespace {

void walk(FatVolume& volume, const std::string& dir, int depth, int& budget) {
    const auto* listing = volume.list(dir);
    if (!listing || depth > 6) return;
    for (const auto& entry : *listing) {
        if (--budget < 0) return;
        const std::string name(entry.name);
        std::string path = dir.empty() ? name : dir + "/" + name;
        volume.find(path);
        volume.find(dir + "\\" + std::string(entry.shortName));
        volume.chain(entry.firstCluster);
        if (entry.isDirectory()) walk(volume, path, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto volume = FatVolume::open(std::make_unique<MemoryByteSource>(data, size), 0).valueOr(nullptr);
    if (!volume) return 0;
    int budget = 2000;
    walk(*volume, "", 0, budget);
    volume->find("a/../b/./c");
    volume->nextCluster(volume->geometry().clusterCount + 1);
    return 0;
}
