#include "platform/base/large_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void* allocateLargePages(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX - kLargePageBytes) return nullptr;
    const std::size_t whole =
        bytes == 0 ? kLargePageBytes : (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    // The caller owns the block and gives it back through releaseLargePages (LargePageAllocator does).
    void* memory = std::aligned_alloc(kLargePageBytes, whole);  // NOLINT(cppcoreguidelines-owning-memory)
    // Refused (EINVAL) where the kernel has no transparent huge pages: the memory is served as usual.
    if (memory != nullptr) static_cast<void>(::madvise(memory, whole, MADV_HUGEPAGE));
    return memory;
}

void releaseLargePages(void* memory) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-owning-memory): the block allocateLargePages handed out
}

}  // namespace platform
