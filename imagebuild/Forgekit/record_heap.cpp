#include "imagebuild/Forgekit/record_heap.h"

#include <atomic>
#include <cstdint>
#include <memory>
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

// While a block is a thread's current one, its count of holds is this much above the pieces that
// are still to be released: no release can bring it to 0, and the thread counts the pieces it cuts
// without an atomic operation for each (imgforge_100000_over_fat_walk: two pieces a layout entry).
// When the thread lets the block go it takes back the bias less the pieces it cut.
constexpr std::size_t kCurrentBias = std::size_t{1} << 62;

struct Block {
    // Pieces not yet released, and kCurrentBias more while the block is a thread's current one.
    std::atomic<std::size_t> holds;
    std::size_t used;  // bytes cut from the block, its header included
    std::size_t cut;   // pieces cut while it is current
};
constexpr std::size_t kHeader = RoundUp(sizeof(Block), kAlignment);

// Gives a block back to the system.
struct BlockRelease {
    void operator()(Block* block) const noexcept {
        block->~Block();
        platform::releaseLargePages(block);
    }
};
// A block that is nobody's yet: its holds pass it on to its pieces, or to a thread.
using OwnedBlock = std::unique_ptr<Block, BlockRelease>;

// A block of `bytes` (a multiple of kBlockSize) with `holds` holds.
OwnedBlock NewBlock(std::size_t bytes, std::size_t holds) {
    void* memory = platform::allocateLargePages(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return OwnedBlock(new (memory) Block{{holds}, kHeader, 0});
}

// Drops `count` of the block's holds; the last to go gives the block back.
void Drop(Block* block, std::size_t count) {
    if (block->holds.fetch_sub(count, std::memory_order_acq_rel) == count) BlockRelease{}(block);
}

// The block a thread cuts its pieces from and the thread's hold on it, which goes when the thread
// ends or takes a new block.
class CurrentBlock {
public:
    CurrentBlock() = default;
    CurrentBlock(const CurrentBlock&) = delete;
    CurrentBlock& operator=(const CurrentBlock&) = delete;
    ~CurrentBlock() { LetGo(); }

    // A piece of `size` bytes (a multiple of kAlignment, at most kBlockSize / 4).
    void* Cut(std::size_t size) {
        if (block_ == nullptr || block_->used + size > kBlockSize) {
            OwnedBlock fresh = NewBlock(kBlockSize, kCurrentBias);
            LetGo();
            block_ = fresh.release();
        }
        void* piece = reinterpret_cast<char*>(block_) + block_->used;
        block_->used += size;
        ++block_->cut;
        return piece;
    }

private:
    void LetGo() {
        if (block_ != nullptr) Drop(block_, kCurrentBias - block_->cut);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};
// The library is built with the initial-exec model of thread-local storage (see CMakeLists.txt).
thread_local CurrentBlock g_current;
// The innermost batch of the thread's releases, or null.
thread_local ReleaseBatch* g_batch = nullptr;

// The block that a piece lies in: the piece's address rounded down to kBlockSize.
Block* BlockOf(void* piece) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the block's address is the piece's, rounded down
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kBlockSize - 1));
}

}  // namespace

ReleaseBatch::ReleaseBatch() : outer_(g_batch) { g_batch = this; }

ReleaseBatch::~ReleaseBatch() {
    Flush();
    g_batch = outer_;
}

void ReleaseBatch::Flush() {
    if (count_ != 0) Drop(static_cast<Block*>(block_), count_);
    block_ = nullptr;
    count_ = 0;
}

void* AllocateRecordBytes(std::size_t size) {
    size = RoundUp(size == 0 ? 1 : size, kAlignment);
    if (size > kBlockSize / 4) {
        // A large piece has a block of its own, held by the piece alone.
        OwnedBlock own = NewBlock(RoundUp(kHeader + size, kBlockSize), 1);
        return reinterpret_cast<char*>(own.release()) + kHeader;
    }
    return g_current.Cut(size);
}

void ReleaseRecordBytes(void* piece) {
    if (piece == nullptr) return;
    // A piece lies in the first kBlockSize bytes of its block.
    Block* const block = BlockOf(piece);
    if (g_batch != nullptr) {
        g_batch->Add(block);
    } else {
        Drop(block, 1);
    }
}

}  // namespace forgekit
