// The heap of the disc file records and of their names. Pieces are cut in turn from blocks of one
// large page (2 MiB, platform/base/large_pages.h), so that a list of 100,000 entries costs a few
// allocations instead of two an entry and a few first-touch faults instead of one every 4 KiB, and
// a block goes back to the system when the last piece cut from it is released. Each thread cuts
// from a block of its own; a piece may be released from any thread.
#pragma once

#include <cstddef>

namespace forgekit {

// At least `size` bytes, aligned for a pointer; throws std::bad_alloc when there is no memory.
void* AllocateRecordBytes(std::size_t size);
// Releases a piece that AllocateRecordBytes gave; null does nothing.
void ReleaseRecordBytes(void* piece);

// While one lives, the pieces that its thread releases are counted for their block and given back
// to it together, when a release falls in another block and when the batch ends, instead of an
// atomic operation for each: a list's records lie one after another in their blocks, and clearing
// 100,000 of them otherwise pays 200,000 of those operations (imgforge_100000_over_fat_walk, at
// the end of the build). A block is given back no sooner than its batch lets it go. Batches nest.
class ReleaseBatch {
public:
    ReleaseBatch();
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;
    ~ReleaseBatch();

    // One more piece of `block` released.
    void Add(void* block) {
        if (block != block_) {
            Flush();
            block_ = block;
        }
        ++count_;
    }

private:
    void Flush();

    ReleaseBatch* outer_;
    void* block_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace forgekit
