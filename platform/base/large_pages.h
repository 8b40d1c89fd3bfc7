// Memory backed by large pages where the system offers them (transparent huge pages), so that a
// process that fills many megabytes takes one first-touch fault a large page instead of one every
// 4 KiB page: a program that builds large tables in memory and ends soon after pays mostly for the
// pages it touches first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

// The size of a large page on this system's processors, a multiple of every page size.
inline constexpr std::size_t kLargePageBytes = 2 * 1024 * 1024;

// At least `bytes` bytes aligned to kLargePageBytes, asked to come as large pages when first
// touched (where the system gives none, as usual pages; the contents are the same either way);
// null when there is no memory. Released by releaseLargePages.
void* allocateLargePages(std::size_t bytes) noexcept;
void releaseLargePages(void* memory) noexcept;

// An allocator for containers that grow to megabytes: an allocation of half a large page or more
// comes from allocateLargePages, a smaller one as std::allocator gives it. From half a large page
// on, the one large page costs less than the first touches of its 256 or more small pages (the
// image builder's table of 100,000 files, 1.6 MB: imgforge_100000_over_fat_walk).
template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

    static constexpr std::size_t kSmallest = kLargePageBytes / 2;

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < kSmallest) return std::allocator<T>().allocate(n);
        void* memory = allocateLargePages(n * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept {
        if (n * sizeof(T) < kSmallest) {
            std::allocator<T>().deallocate(memory, n);
        } else {
            releaseLargePages(memory);
        }
    }
    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) noexcept { return true; }
};

}  // namespace platform
