#include "common/virtual_array.h"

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

void VirtualArray::Add(void* item) { items_.push_back(item); }

void* VirtualArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(index)];
}

void* VirtualArray::SetAt(int index, void* item) {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    void* previous = items_[static_cast<std::size_t>(index)];
    items_[static_cast<std::size_t>(index)] = item;
    return previous;
}

void VirtualArray::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    items_.erase(items_.begin() + index);
}

void VirtualArray::InsertAt(int index, void* item) {
    if (index < 0 || index > GetCount()) {
        return;
    }
    items_.insert(items_.begin() + index, item);
}

int VirtualArray::GetCount() const { return static_cast<int>(items_.size()); }

void VirtualArray::Sort() {
    std::lock_guard<std::recursive_mutex> guard(SortLock());
    VirtualArray* const outer = g_arrayBeingSorted;
    g_arrayBeingSorted = this;
    // Sorted on a copy, so a Compare that throws leaves the array as it was.
    std::vector<void*> work = items_;
    try {
        StableMergeSort(work);
    } catch (...) {
        g_arrayBeingSorted = outer;
        throw;
    }
    g_arrayBeingSorted = outer;
    items_.swap(work);
}

bool VirtualArray::CompareThunk(const void* a, const void* b) {
    return g_arrayBeingSorted != nullptr && g_arrayBeingSorted->Compare(a, b);
}
