#include "platform/base/large_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void* allocateLargePages(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX - kLargePageBytes) return nullptr;
    const std::size_t whole =
        bytes == 0 ? kLargePageBytes : (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* memory = std::aligned_alloc(kLargePageBytes, whole);
    // Refused (EINVAL) where the kernel has no transparent huge pages: the memory is served as usual.
    if (memory != nullptr) static_cast<void>(::madvise(memory, whole, MADV_HUGEPAGE));
    return memory;
}

void releaseLargePages(void* memory) noexcept { std::free(memory); }

}  // namespace platform
