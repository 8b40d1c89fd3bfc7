#include "common/virtual_array.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace {

// One lock and one "array being sorted" pointer for the whole process. The lock is recursive, as a
// critical section is, so a Compare that itself sorts another array does not dead-lock; the pointer
// is saved and restored around every sort for the same reason.
std::recursive_mutex& SortLock() {
    static std::recursive_mutex lock;
    return lock;
}

VirtualArray* g_arrayBeingSorted = nullptr;

// Bottom-up merge sort: stable, O(n log n) comparisons, and safe whatever the comparison answers
// (every index it touches is bounded by the run limits, never by the comparison's results).
void StableMergeSort(std::vector<void*>& items) {
    const std::size_t count = items.size();
    if (count < 2) {
        return;
    }
    std::vector<void*> buffer(count);
    std::vector<void*>* from = &items;
    std::vector<void*>* to = &buffer;
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t mid = start + width < count ? start + width : count;
            const std::size_t end = start + 2 * width < count ? start + 2 * width : count;
            std::size_t left = start;
            std::size_t right = mid;
            std::size_t out = start;
            while (left < mid && right < end) {
                // The right item goes first only when it strictly goes before the left one.
                if (VirtualArray::CompareThunk((*from)[right], (*from)[left])) {
                    (*to)[out++] = (*from)[right++];
                } else {
                    (*to)[out++] = (*from)[left++];
                }
            }
            while (left < mid) {
                (*to)[out++] = (*from)[left++];
            }
            while (right < end) {
                (*to)[out++] = (*from)[right++];
            }
        }
        std::swap(from, to);
    }
    if (from != &items) {
        items.swap(buffer);
    }
}

}  // namespace

VirtualArray::VirtualArray() { SortLock(); }

VirtualArray::~VirtualArray() = default;

bool VirtualArray::Compare(const void*, const void*) { return false; }

void VirtualArray::MoveGapTo(std::size_t index) {
    const std::size_t gap = gapEnd_ - gapBegin_;
    if (gap == 0) {
        gapBegin_ = gapEnd_ = index;
    } else if (index < gapBegin_) {
        // The items from index up to the gap go behind it.
        std::copy_backward(slots_.begin() + static_cast<std::ptrdiff_t>(index),
                           slots_.begin() + static_cast<std::ptrdiff_t>(gapBegin_),
                           slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_));
        gapBegin_ = index;
        gapEnd_ = index + gap;
    } else if (index > gapBegin_) {
        // The items behind the gap, up to index, come in front of it.
        std::copy(slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                  slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + (index - gapBegin_)),
                  slots_.begin() + static_cast<std::ptrdiff_t>(gapBegin_));
        gapBegin_ = index;
        gapEnd_ = index + gap;
    }
}

void VirtualArray::Add(void* item) {
    if (gapBegin_ < gapEnd_ && gapEnd_ == slots_.size()) {
        slots_[gapBegin_++] = item;  // the gap is the end of the array
    } else {
        slots_.push_back(item);
    }
}

void* VirtualArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return slots_[Slot(static_cast<std::size_t>(index))];
}

void* VirtualArray::SetAt(int index, void* item) {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    void*& slot = slots_[Slot(static_cast<std::size_t>(index))];
    void* previous = slot;
    slot = item;
    return previous;
}

void VirtualArray::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    if (gapBegin_ < gapEnd_ && at + 1 == gapBegin_) {
        --gapBegin_;  // the item just in front of the gap joins it
        return;
    }
    MoveGapTo(at);
    ++gapEnd_;  // the item behind the gap joins it
}

void VirtualArray::InsertAt(int index, void* item) {
    if (index < 0 || index > GetCount()) {
        return;
    }
    if (index == GetCount()) {
        Add(item);
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    MoveGapTo(at);
    if (gapBegin_ == gapEnd_) {
        // A fresh gap, in proportion to the array, so that the insertions after this one at the
        // following positions move nothing.
        const std::size_t room = std::max<std::size_t>(16, slots_.size() / 8);
        slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), room, nullptr);
        gapEnd_ = at + room;
    }
    slots_[gapBegin_++] = item;
}

int VirtualArray::GetCount() const { return static_cast<int>(slots_.size() - (gapEnd_ - gapBegin_)); }

void VirtualArray::Sort() {
    // The gap goes to the end and away: the items lie in one run.
    MoveGapTo(static_cast<std::size_t>(GetCount()));
    slots_.resize(gapBegin_);
    gapEnd_ = gapBegin_;
    std::lock_guard<std::recursive_mutex> guard(SortLock());
    VirtualArray* const outer = g_arrayBeingSorted;
    g_arrayBeingSorted = this;
    // Sorted on a copy, so a Compare that throws leaves the array as it was.
    std::vector<void*> work = slots_;
    try {
        StableMergeSort(work);
    } catch (...) {
        g_arrayBeingSorted = outer;
        throw;
    }
    g_arrayBeingSorted = outer;
    slots_.swap(work);
}

bool VirtualArray::CompareThunk(const void* a, const void* b) {
    return g_arrayBeingSorted != nullptr && g_arrayBeingSorted->Compare(a, b);
}
