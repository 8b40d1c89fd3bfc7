// Fuzz entry: the input is a volume image; every directory reachable from the root is listed,
// every entry looked up again by its long and short name, and every chain walked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"

using platform::fat::FatVolume;
using platform::fat::MemoryByteSource;

namespace {

void Walk(FatVolume& volume, const std::string& dir, int depth, int& budget) {
    const auto* listing = volume.List(dir);
    if (!listing || depth > 6) return;
    for (const auto& entry : *listing) {
        if (--budget < 0) return;
        std::string path = dir.empty() ? entry.name : dir + "/" + entry.name;
        volume.Find(path);
        volume.Find(dir + "\\" + entry.shortName);
        volume.Chain(entry.firstCluster);
        if (entry.IsDirectory()) Walk(volume, path, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto volume = FatVolume::Open(std::make_unique<MemoryByteSource>(data, size), 0);
    if (!volume) return 0;
    int budget = 2000;
    Walk(*volume, "", 0, budget);
    volume->Find("a/../b/./c");
    volume->NextCluster(volume->Geometry().clusterCount + 1);
    return 0;
}
