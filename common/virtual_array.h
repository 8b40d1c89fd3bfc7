#pragma once

// VirtualArray: the kit's one list type. A growable array of untyped pointers whose order, when
// sorted, comes from the virtual Compare that each derived list overrides. The array holds the
// pointers only; a derived list that owns its items deletes them in its own destructor.
//
// The storage keeps one gap of free slots where the last removal or insertion took place, so that
// removals walking down the array (a selection removed from its highest index to its lowest) and
// insertions walking up it move only the items between one position and the next, not every item
// behind each one. The gap is closed when the array is sorted.

#include <cstddef>
#include <vector>

class VirtualArray {
public:
    VirtualArray();
    virtual ~VirtualArray();

    VirtualArray(const VirtualArray&) = delete;
    VirtualArray& operator=(const VirtualArray&) = delete;

    // True when a goes before b. The base answers false for every pair, so an array that is
    // sorted without an override keeps its order.
    virtual bool Compare(const void* a, const void* b);

    void Add(void* item);

    // Out-of-range indexes are no-ops: GetAt gives null, SetAt stores nothing and gives null,
    // RemoveAt removes nothing.
    void* GetAt(int index) const;
    void* SetAt(int index, void* item);
    void RemoveAt(int index);

    // index < count inserts before the item at index, index == count appends, anything else
    // (negative or above the count) does nothing.
    void InsertAt(int index, void* item);

    int GetCount() const;

    // Stable sort by Compare, O(n log n). Sorts of one process are serialised by one
    // process-wide lock, because CompareThunk reaches the array through a process-wide pointer.
    void Sort();

    // The ordering handed to the sort: Compare(a, b) of the array being sorted.
    static bool CompareThunk(const void* a, const void* b);

private:
    // The slot of the item at index.
    std::size_t Slot(std::size_t index) const { return index < gapBegin_ ? index : index + (gapEnd_ - gapBegin_); }
    // Moves the gap so that it begins at index, moving the items between its old place and index.
    void MoveGapTo(std::size_t index);

    std::vector<void*> slots_;  // the items, with the free slots [gapBegin_, gapEnd_) among them
    std::size_t gapBegin_ = 0;
    std::size_t gapEnd_ = 0;
};
