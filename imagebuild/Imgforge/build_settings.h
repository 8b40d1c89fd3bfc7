// The image builder's process-wide state: build settings, alignment table, mapped file records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "imagebuild/Forgekit/disc_file.h"
#include "platform/text/ascii.h"

namespace imagebuild {

inline constexpr uint64_t kDiscEnd = 0x57058000;
inline constexpr uint32_t kFstMaxSize = 0x40000;

struct BuildSettings {
    uint32_t fileRevision = 0;
    std::string dvdRoot;
    uint8_t placement = 0;  // 1: "beg"
    uint32_t userAlign = 0;
    uint8_t dvdFillByte = 0;
    char gameShort[4] = {};
    char company[2] = {};
    uint8_t diskNumber = 0;
    uint8_t gameVersion = 0;
    uint8_t streaming = 0;
    char gameName[64] = {};
    std::string gameApp;
    uint32_t gameAppOffset = 0;
    uint32_t fstStart = 0;
    uint32_t fstSize = 0;
    uint32_t fstMaxLen = 0;
    uint32_t fstEndAddress = 0;
    uint32_t userStart = 0;
    uint32_t userLength = 0;
};

// Extension (without the dot) -> alignment; a later entry for an extension replaces the earlier.
class AlignmentTable {
public:
    void Clear() {
        entries_.clear();
        latest_.clear();
    }
    void Add(const std::string& extension, uint32_t alignment);
    // The alignment of the last entry for the extension (case-sensitive), or nothing.
    const uint32_t* Find(std::string_view extension) const;
    size_t Count() const { return entries_.size(); }
    // The entries in the order added.
    const std::vector<std::pair<std::string, uint32_t>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, uint32_t>> entries_;
    std::unordered_map<std::string, size_t, platform::ascii::HashExact, std::equal_to<>> latest_;
};

// A DiscFile followed by the three words of the disc map.
struct MappedDiscFile : DiscFile {
    uint32_t dirNameOffset = 0;
    uint32_t fileNameOffset = 0;
    uint32_t firstCluster = 0;
};

// The state one process's builds share.
BuildSettings& Settings();
AlignmentTable& Alignments();
DiscFileList& SystemFiles();

}  // namespace imagebuild
