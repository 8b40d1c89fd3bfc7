#include "imagebuild/Forgekit/record_heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/base/large_pages.h"

namespace forgekit {

namespace {

// Blocks are aligned to their size, that of a large page: a block's pages come as one where the
// system offers large pages.
constexpr std::size_t kBlockSize = platform::kLargePageBytes;
// Records hold pointers and 32-bit words; names are bytes.
constexpr std::size_t kAlignment = alignof(void*);

constexpr std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

struct Block {
    // Pieces not yet released, and one more while the block is a thread's current one.
    std::atomic<std::size_t> holds;
    std::size_t used;  // bytes cut from the block, its header included
};
constexpr std::size_t kHeader = RoundUp(sizeof(Block), kAlignment);

// A block of `bytes` (a multiple of kBlockSize) with one hold.
Block* NewBlock(std::size_t bytes) {
    void* memory = platform::allocateLargePages(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return new (memory) Block{{1}, kHeader};
}

void Drop(Block* block) {
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        platform::releaseLargePages(block);
    }
}

// The block a thread cuts its pieces from; its hold goes when the thread ends.
struct CurrentBlock {
    Block* block = nullptr;
    ~CurrentBlock() {
        if (block != nullptr) Drop(block);
    }
};
thread_local CurrentBlock g_current;

}  // namespace

void* AllocateRecordBytes(std::size_t size) {
    size = RoundUp(size == 0 ? 1 : size, kAlignment);
    if (size > kBlockSize / 4) {
        // A large piece has a block of its own, held by the piece alone.
        Block* own = NewBlock(RoundUp(kHeader + size, kBlockSize));
        return reinterpret_cast<char*>(own) + kHeader;
    }
    Block*& block = g_current.block;
    if (block == nullptr || block->used + size > kBlockSize) {
        Block* fresh = NewBlock(kBlockSize);
        if (block != nullptr) Drop(block);
        block = fresh;
    }
    void* piece = reinterpret_cast<char*>(block) + block->used;
    block->used += size;
    block->holds.fetch_add(1, std::memory_order_relaxed);
    return piece;
}

void ReleaseRecordBytes(void* piece) {
    if (piece == nullptr) return;
    // A piece lies in the first kBlockSize bytes of its block.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the block's address is the piece's, rounded down
    Drop(reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kBlockSize - 1)));
}

}  // namespace forgekit
