#include "platform/base/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::kLargePageBytes;

// The flags of the mapping of this process that holds `address` (VmFlags in /proc/self/smaps).
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return {};
}

bool SystemHasLargePages() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

// Memory of any size is aligned to large pages, holds every byte asked for and is advised to come
// as large pages (the mapping carries the "hg" flag) where the kernel has them.
TEST(LargePages, AllocationsAreAlignedWholeAndAdvised) {
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, kLargePageBytes, 2 * kLargePageBytes + 12345}) {
        SCOPED_TRACE(bytes);
        void* memory = platform::allocateLargePages(bytes);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kLargePageBytes, 0u);
        std::memset(memory, 0x5A, bytes);
        const auto* bytesAt = static_cast<const unsigned char*>(memory);
        EXPECT_TRUE(bytes == 0 || (bytesAt[0] == 0x5A && bytesAt[bytes - 1] == 0x5A));
        if (SystemHasLargePages()) {
            EXPECT_NE(MappingFlags(memory).find(" hg "), std::string::npos);
        }
        platform::releaseLargePages(memory);
    }
    EXPECT_EQ(platform::allocateLargePages(SIZE_MAX - 1), nullptr);
}

// A container on the allocator keeps its contents as it grows past a large page, and then takes
// its storage from large pages; a small one is served as usual.
TEST(LargePages, AContainerKeepsItsContentsAsItGrowsOntoLargePages) {
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> values;
    for (uint32_t i = 0; i < kLargePageBytes; ++i) values.push_back(i * 7);  // 8 MiB of words
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kLargePageBytes, 0u);
    bool kept = true;
    for (uint32_t i = 0; i < values.size(); ++i) kept = kept && values[i] == i * 7;
    EXPECT_TRUE(kept);
    if (SystemHasLargePages()) {
        EXPECT_NE(MappingFlags(values.data()).find(" hg "), std::string::npos);
    }

    std::basic_string<char, std::char_traits<char>, platform::LargePageAllocator<char>> small = "short";
    small += " text";
    EXPECT_EQ(std::string_view(small), "short text");
    EXPECT_THROW(values.reserve(SIZE_MAX / sizeof(uint32_t) - 1), std::exception);
}

}  // namespace
