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

}  // namespace forgekit
