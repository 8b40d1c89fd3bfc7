/*
 * Tests VirtualArray, an indexed array of void pointers whose Sort calls the virtual Compare of
 * the array being sorted. Subclasses order by key and count calls, answer true always, throw,
 * check their own storage, or sort another array inside a comparison. Together they check that
 * Sort is stable, stays near n log n comparisons, keeps a permutation, leaves the array unchanged
 * on a throw, and works from several threads and when nested. Indexes outside the array are
 * expected to change nothing, with GetAt and SetAt answering null. A random test checks each step
 * against a std::vector model.
 */
#include "common/virtual_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// key is the only field KeyedArray compares, and many items share one key.
struct Keyed {
    int key;
    int position;  // place before sorting
};

// Orders by key only, so items of equal keys must keep their order.
class KeyedArray : public VirtualArray {
public:
    // A strict less-than on key: equal keys answer false both ways, so only a stable sort keeps
    // their order. Each call is counted for the n log n bound.
    bool Compare(const void* a, const void* b) override {
        ++comparisons;
        return static_cast<const Keyed*>(a)->key < static_cast<const Keyed*>(b)->key;
    }
    long comparisons = 0;
};

// Copies the items out through GetAt, so a whole array can be checked against a vector in one
// assertion.
std::vector<void*> Contents(const VirtualArray& array) {
    std::vector<void*> out;
    out.reserve(array.GetCount());
    for (int i = 0; i < array.GetCount(); ++i) {
        out.push_back(array.GetAt(i));
    }
    return out;
}

// Static storage gives eight distinct addresses to use as items; the ints themselves are never
// read.
int item[8];
void* P(int i) { return &item[i]; }

// Every mix of additions, insertions, removals (walking down, walking up, at random), replacements
// and sorts leaves the items and their order as a plain vector has them.
TEST(VirtualArrayTest, RemovalsAndInsertionsAnywhereKeepTheItemsInOrder) {
    std::vector<Keyed> pool(4000);
    // i % 37 gives 37 distinct keys, so each key repeats about 108 times across the 4000 items.
    for (int i = 0; i < static_cast<int>(pool.size()); ++i) pool[static_cast<std::size_t>(i)] = {i % 37, i};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        KeyedArray array;
        std::vector<void*> model;
        std::size_t next = 0;
        // fresh hands out pool items in turn and wraps after 4000, so the same pointer can sit in
        // an array more than once.
        const auto fresh = [&] { return &pool[next++ % pool.size()]; };
        for (int step = 0; step < 300; ++step) {
            const int count = static_cast<int>(model.size());
            switch (random() % 7) {
                case 0:  // a run of additions
                    for (int i = 0; i < 20; ++i) {
                        void* p = fresh();
                        array.Add(p);
                        model.push_back(p);
                    }
                    break;
                case 1:  // every other item from the highest down
                    // Starting at count-1 or count-2 removes every other item going down, so the
                    // indexes still to visit stay valid. With count 5 and a start of 4, indexes 4,
                    // 2 and 0 go.
                    for (int i = count - 1 - static_cast<int>(random() % 2); i >= 0; i -= 2) {
                        array.RemoveAt(i);
                        model.erase(model.begin() + i);
                    }
                    break;
                case 2:  // a run of insertions walking up, as a paste makes them
                    // at starts anywhere from 0 to count and rises by one each time, so each new
                    // item lands right after the previous one.
                    for (int i = 0, at = count == 0 ? 0 : static_cast<int>(random() % (count + 1)); i < 25; ++i, ++at) {
                        void* p = fresh();
                        array.InsertAt(at, p);
                        model.insert(model.begin() + at, p);
                    }
                    break;
                case 3:  // removals and insertions anywhere
                    for (int i = 0; i < 10 && !model.empty(); ++i) {
                        const int at = static_cast<int>(random() % model.size());
                        if (random() % 2) {
                            array.RemoveAt(at);
                            model.erase(model.begin() + at);
                        } else {
                            void* p = fresh();
                            array.InsertAt(at, p);
                            model.insert(model.begin() + at, p);
                        }
                    }
                    break;
                case 4:  // replacements, and indexes outside changing nothing
                    if (!model.empty()) {
                        const int at = static_cast<int>(random() % model.size());
                        void* p = fresh();
                        // SetAt must return the item it replaced.
                        EXPECT_EQ(array.SetAt(at, p), model[static_cast<std::size_t>(at)]);
                        model[static_cast<std::size_t>(at)] = p;
                    }
                    // count + 1 and count + 2 are past the end, since this case never changes the
                    // size, so both calls must leave array and model alike. GetAt(count) must
                    // answer null.
                    array.RemoveAt(count + 1);
                    array.InsertAt(count + 2, fresh());
                    EXPECT_EQ(array.GetAt(count), nullptr);
                    break;
                case 5:
                    array.Sort();
                    // The model uses std::stable_sort with the same key order, so Sort must be
                    // stable to match it.
                    std::stable_sort(model.begin(), model.end(), [](const void* a, const void* b) {
                        return static_cast<const Keyed*>(a)->key < static_cast<const Keyed*>(b)->key;
                    });
                    break;
                default:  // the first items, from the front
                    for (int i = 0; i < 5 && !model.empty(); ++i) {
                        array.RemoveAt(0);
                        model.erase(model.begin());
                    }
            }
            // ASSERT stops this test at the first mismatch and names the seed and step needed to
            // replay it.
            ASSERT_EQ(array.GetCount(), static_cast<int>(model.size())) << "seed " << seed << ", step " << step;
            ASSERT_EQ(Contents(array), model) << "seed " << seed << ", step " << step;
        }
    }
}

TEST(VirtualArrayTest, InsertAtAppendsAtCountAndIgnoresIndexesOutside) {
    struct Case {
        int index;
        std::vector<void*> expected;
    };
    // Index 3 equals the count and appends, while 4 and -1 lie outside and leave the three items
    // unchanged.
    const Case cases[] = {
        {0, {P(7), P(0), P(1), P(2)}}, {1, {P(0), P(7), P(1), P(2)}}, {3, {P(0), P(1), P(2), P(7)}},
        {4, {P(0), P(1), P(2)}},       {-1, {P(0), P(1), P(2)}},
    };
    for (const Case& c : cases) {
        VirtualArray array;
        array.Add(P(0));
        array.Add(P(1));
        array.Add(P(2));
        array.InsertAt(c.index, P(7));
        EXPECT_EQ(Contents(array), c.expected) << "index " << c.index;
    }
}

TEST(VirtualArrayTest, SetRemoveAndOutOfRangeIndexes) {
    VirtualArray array;
    array.Add(P(0));
    array.Add(nullptr);  // a null pointer is a valid item
    array.Add(P(2));
    EXPECT_EQ(array.SetAt(0, P(5)), P(0));
    EXPECT_EQ(array.GetAt(0), P(5));
    EXPECT_EQ(array.GetAt(1), nullptr);

    array.RemoveAt(2);
    EXPECT_EQ(Contents(array), (std::vector<void*>{P(5), nullptr}));

    // -1, one past the end (2 after the removal) and a large index must all be ignored.
    for (int bad : {-1, 2, 1000}) {
        EXPECT_EQ(array.GetAt(bad), nullptr);
        EXPECT_EQ(array.SetAt(bad, P(3)), nullptr);
        array.RemoveAt(bad);
        EXPECT_EQ(Contents(array), (std::vector<void*>{P(5), nullptr})) << "index " << bad;
    }
    array.RemoveAt(0);
    array.RemoveAt(0);
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(VirtualArrayTest, BaseComparisonAnswersFalseSoSortKeepsOrder) {
    VirtualArray array;
    // The base Compare answers false both ways, so every item counts as equal, and Sort must leave
    // 3, 1, 2, 0 as they were added.
    EXPECT_FALSE(array.Compare(P(0), P(1)));
    EXPECT_FALSE(array.Compare(P(1), P(0)));
    array.Sort();  // empty
    EXPECT_EQ(array.GetCount(), 0);
    for (int i : {3, 1, 2, 0}) {
        array.Add(P(i));
    }
    array.Sort();
    EXPECT_EQ(Contents(array), (std::vector<void*>{P(3), P(1), P(2), P(0)}));
}

// Property: for many random inputs with many equal keys, Sort gives the keys in order and items
// of one key in their original order; the comparison count stays within n log n bounds.
TEST(VirtualArrayTest, SortIsStableAndNLogN) {
    std::mt19937 random(12345);
    // Tiny sizes, sizes around powers of two (16, 17, 4099) and keyRange 1, which makes every key
    // equal, reach the edge cases.
    for (int size : {0, 1, 2, 3, 7, 16, 17, 100, 1000, 4099}) {
        for (int keyRange : {1, 3, 50}) {
            std::vector<Keyed> storage(static_cast<std::size_t>(size));
            KeyedArray array;
            for (int i = 0; i < size; ++i) {
                storage[static_cast<std::size_t>(i)] = {static_cast<int>(random() % keyRange), i};
                array.Add(&storage[static_cast<std::size_t>(i)]);
            }
            array.Sort();
            ASSERT_EQ(array.GetCount(), size);
            std::vector<bool> seen(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) {
                const Keyed* k = static_cast<const Keyed*>(array.GetAt(i));
                // seen catches an item that appears twice, which would also mean another was lost.
                ASSERT_FALSE(seen[static_cast<std::size_t>(k->position)]);
                seen[static_cast<std::size_t>(k->position)] = true;
                if (i > 0) {
                    const Keyed* prev = static_cast<const Keyed*>(array.GetAt(i - 1));
                    ASSERT_LE(prev->key, k->key) << "size " << size;
                    if (prev->key == k->key) {
                        ASSERT_LT(prev->position, k->position) << "size " << size;
                    }
                }
            }
            // log2n is rounded up. For size 100 it reaches 7, because 2^7 = 128 is the first power
            // not below 100, so the bound is 100*7 + 100 = 800 comparisons. For size 0 the bound
            // is 0.
            double log2n = 1;
            while ((1 << static_cast<int>(log2n)) < size) {
                ++log2n;
            }
            EXPECT_LE(array.comparisons, static_cast<long>(size * log2n + size)) << "size " << size;

            // Sorting again changes nothing.
            std::vector<void*> sorted = Contents(array);
            // Sorting items that are already sorted must keep them in place, which needs stability
            // among equal keys.
            array.Sort();
            EXPECT_EQ(Contents(array), sorted);
        }
    }
}

// A comparison that answers true both ways (no strict ordering) must not break the sort's bounds.
class AlwaysTrueArray : public VirtualArray {
public:
    // Answering true both ways breaks strict weak ordering.
    bool Compare(const void*, const void*) override { return true; }
};

TEST(VirtualArrayTest, SortSurvivesAnInconsistentComparison) {
    AlwaysTrueArray array;
    for (int i = 0; i < 8; ++i) {
        array.Add(P(i));
    }
    array.Sort();
    std::vector<void*> contents = Contents(array);
    // Sorting the pointers by address makes any order comparable with the list of all eight.
    std::sort(contents.begin(), contents.end());
    std::vector<void*> all;
    all.reserve(8);
    for (int i = 0; i < 8; ++i) {
        all.push_back(P(i));
    }
    EXPECT_EQ(contents, all);  // a permutation: nothing lost, nothing duplicated
}

class ThrowingArray : public VirtualArray {
public:
    bool Compare(const void* a, const void* b) override {
        // The fifth call throws, partway through sorting eight items.
        if (++calls == 5) {
            throw std::runtime_error("compare");
        }
        return a > b;
    }
    int calls = 0;
};

TEST(VirtualArrayTest, ThrowingComparisonLeavesArrayUnchangedAndLockFree) {
    ThrowingArray array;
    for (int i = 0; i < 8; ++i) {
        array.Add(P(i));
    }
    const std::vector<void*> before = Contents(array);
    EXPECT_THROW(array.Sort(), std::runtime_error);
    // The array must show its order from before Sort, not a partly sorted one.
    EXPECT_EQ(Contents(array), before);

    // The lock was left: another thread can sort.
    std::thread other([] {
        // If the throw had left Sort's lock held, this sort in another thread could not proceed
        // and join would never return.
        KeyedArray a;
        Keyed k[2] = {{2, 0}, {1, 1}};
        a.Add(&k[0]);
        a.Add(&k[1]);
        a.Sort();
        EXPECT_EQ(a.GetAt(0), &k[1]);
    });
    other.join();
}

// Sorts of different arrays in several threads, each comparison reaching its own array.
class OwnArrayCheck : public VirtualArray {
public:
    bool Compare(const void* a, const void* b) override {
        // foreign is set if Compare is handed an item from outside this array's storage, such as
        // an item from another thread's array.
        if (!mine(a) || !mine(b)) {
            foreign = true;
        }
        return static_cast<const Keyed*>(a)->key < static_cast<const Keyed*>(b)->key;
    }
    bool mine(const void* p) const { return p >= storage.data() && p < storage.data() + storage.size(); }
    std::vector<Keyed> storage;
    std::atomic<bool> foreign{false};
};

TEST(VirtualArrayTest, ConcurrentSortsUseTheirOwnComparison) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread adds misordered neighbours and foreign items to the shared atomic, which is
        // checked once all threads are joined.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                OwnArrayCheck array;
                array.storage.resize(200);
                for (int i = 0; i < 200; ++i) {
                    // (i * 7919 + t) % 101 spreads 101 keys over the 200 items, offset differently
                    // in each thread.
                    array.storage[static_cast<std::size_t>(i)] = {(i * 7919 + t) % 101, i};
                }
                for (Keyed& k : array.storage) {
                    array.Add(&k);
                }
                array.Sort();
                for (int i = 1; i < array.GetCount(); ++i) {
                    if (static_cast<const Keyed*>(array.GetAt(i - 1))->key >
                        static_cast<const Keyed*>(array.GetAt(i))->key) {
                        ++failures;
                    }
                }
                if (array.foreign) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

// A comparison that sorts another array inside the sort (the lock is re-entered).
class NestingArray : public VirtualArray {
public:
    bool Compare(const void* a, const void* b) override {
        // Each comparison builds and sorts a two-item KeyedArray, so Sort runs inside Sort on the
        // same thread. innerSorted stays true only if every inner sort puts key 0 first.
        KeyedArray inner;
        Keyed k[2] = {{1, 0}, {0, 1}};
        inner.Add(&k[0]);
        inner.Add(&k[1]);
        inner.Sort();
        innerSorted = innerSorted && inner.GetAt(0) == &k[1];
        // The outer order is by address, so the result must be P(0) through P(3).
        return a < b;
    }
    bool innerSorted = true;
};

TEST(VirtualArrayTest, NestedSortInsideComparison) {
    NestingArray array;
    for (int i : {3, 0, 2, 1}) {
        array.Add(P(i));
    }
    array.Sort();
    EXPECT_TRUE(array.innerSorted);
    EXPECT_EQ(Contents(array), (std::vector<void*>{P(0), P(1), P(2), P(3)}));
}

}  // namespace
