/*
 * Keeps RowSelection's ranges sorted by first row, disjoint and never touching. add merges one
 * range in place after a binary search, addAll sorts and merges a whole batch, and remove,
 * insertRows and removeRows rebuild the vector in one pass. Every change ends with recount, so
 * count() always matches the ranges. Lookups can binary-search on range ends because disjoint
 * ranges sorted by first are also sorted by last.
 */
#include "platform/ui/row_selection.h"

#include <algorithm>

namespace platform::ui {

namespace {

// The first range whose last row is at or after `row`.
std::vector<RowRange>::iterator firstEndingAtOrAfter(std::vector<RowRange>& ranges, long long row) {
    // lower_bound over the ascending last rows; with ranges {2..4},{8..9} and row 5 it yields
    // {8..9}, and end() when every range ends before row.
    return std::lower_bound(ranges.begin(), ranges.end(), row,
                            [](const RowRange& r, long long value) { return r.last < value; });
}

std::vector<RowRange>::const_iterator firstEndingAtOrAfter(const std::vector<RowRange>& ranges, long long row) {
    return std::lower_bound(ranges.begin(), ranges.end(), row,
                            [](const RowRange& r, long long value) { return r.last < value; });
}

// Sorted ranges, overlapping or touching ones merged.
std::vector<RowRange> merged(std::vector<RowRange> ranges) {
    // Sorting by first lets one forward pass merge, since a range can only join the one built just
    // before it.
    std::sort(ranges.begin(), ranges.end(), [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
    std::vector<RowRange> out;
    out.reserve(ranges.size());
    for (const RowRange& r : ranges) {
        // An inverted range holds no rows and is dropped.
        if (r.last < r.first) continue;
        // The widening to long long keeps last + 1 from overflowing at INT_MAX; {1..3} then {4..6}
        // touch and become {1..6}.
        if (!out.empty() && static_cast<long long>(r.first) <= static_cast<long long>(out.back().last) + 1)
            out.back().last = std::max(out.back().last, r.last);
        else
            out.push_back(r);
    }
    return out;
}

}  // namespace

void RowSelection::recount() {
    long long total = 0;
    for (const RowRange& r : ranges_) total += static_cast<long long>(r.last) - r.first + 1;
    // Capped at the int maximum, since a range such as 0..INT_MAX holds one row more than an int
    // can count.
    count_ = static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
}

void RowSelection::clear() {
    ranges_.clear();
    count_ = 0;
}

void RowSelection::add(int first, int last) {
    if (last < first) return;
    // Searching from first - 1 also catches a range that ends just before first; with
    // {0..2},{5..7}, add(3,4) starts at {0..2}, absorbs both and leaves {0..7}.
    auto it = firstEndingAtOrAfter(ranges_, static_cast<long long>(first) - 1);
    RowRange joined{first, last};
    auto end = it;
    while (end != ranges_.end() && static_cast<long long>(end->first) <= static_cast<long long>(last) + 1) {
        joined.first = std::min(joined.first, end->first);
        joined.last = std::max(joined.last, end->last);
        ++end;
    }
    // erase returns the gap's position, so inserting there keeps the order.
    it = ranges_.erase(it, end);
    ranges_.insert(it, joined);
    recount();
}

void RowSelection::addAll(std::vector<RowRange> ranges) {
    if (ranges.empty()) return;
    // The existing ranges join the batch so one sort and merge covers old and new.
    ranges.insert(ranges.end(), ranges_.begin(), ranges_.end());
    ranges_ = merged(std::move(ranges));
    recount();
}

void RowSelection::remove(int first, int last) {
    if (last < first) return;
    std::vector<RowRange> out;
    out.reserve(ranges_.size() + 1);
    for (const RowRange& r : ranges_) {
        if (r.last < first || r.first > last) {
            out.push_back(r);
            continue;
        }
        // Only the parts outside first..last survive: remove(3,4) on {0..9} leaves {0..2},{5..9},
        // still apart because the removed rows separate them.
        if (r.first < first) out.push_back(RowRange{r.first, first - 1});
        if (r.last > last) out.push_back(RowRange{last + 1, r.last});
    }
    ranges_ = std::move(out);
    recount();
}

void RowSelection::toggle(int row) {
    if (contains(row))
        remove(row, row);
    else
        add(row, row);
}

bool RowSelection::contains(int row) const {
    // The only candidate is the first range ending at or after row; row is selected when that
    // range also starts at or before it.
    auto it = firstEndingAtOrAfter(ranges_, row);
    return it != ranges_.end() && it->first <= row;
}

int RowSelection::next(int after) const {
    auto it = firstEndingAtOrAfter(ranges_, static_cast<long long>(after) + 1);
    if (it == ranges_.end()) return -1;
    // The found range may start before after + 1: with {2..6}, next(3) gives 4, and next(-1) gives
    // 2.
    return std::max(it->first, after + 1);
}

int RowSelection::countBefore(int row) const {
    long long total = 0;
    for (const RowRange& r : ranges_) {
        // Ranges are sorted, so the first one starting at or after row ends the count; a range
        // crossing row is cut at row - 1: {1..3},{6..8} and row 7 give 3 + 1 = 4.
        if (r.first >= row) break;
        total += static_cast<long long>(std::min(r.last, row - 1)) - r.first + 1;
    }
    return static_cast<int>(total);
}

void RowSelection::insertRows(int row, int count) {
    if (count <= 0) return;
    std::vector<RowRange> out;
    out.reserve(ranges_.size() + 1);
    for (const RowRange& r : ranges_) {
        if (r.first >= row) {
            out.push_back(RowRange{r.first + count, r.last + count});
        } else if (r.last >= row) {
            out.push_back(RowRange{r.first, row - 1});
            out.push_back(RowRange{row + count, r.last + count});
        } else {
            out.push_back(r);
        }
    }
    ranges_ = std::move(out);
    recount();
}

void RowSelection::removeRows(int row, int count) {
    if (count <= 0) return;
    const int end = row + count;  // first row after the removed ones
    std::vector<RowRange> out;
    out.reserve(ranges_.size());
    // Merging is needed here because removing the rows between two ranges can make them touch:
    // {0..2},{5..6} with removeRows(3,2) become {0..2} and {3..4}, joined to {0..4}.
    auto push = [&out](RowRange r) {
        if (r.last < r.first) return;
        if (!out.empty() && static_cast<long long>(r.first) <= static_cast<long long>(out.back().last) + 1)
            out.back().last = std::max(out.back().last, r.last);
        else
            out.push_back(r);
    };
    for (const RowRange& r : ranges_) {
        if (r.last < row) {
            push(r);
        } else if (r.first >= end) {
            push(RowRange{r.first - count, r.last - count});
        } else {
            if (r.first < row) push(RowRange{r.first, row - 1});
            // The tail of a range that runs past the removed block moves up to start at row.
            if (r.last >= end) push(RowRange{row, r.last - count});
        }
    }
    ranges_ = std::move(out);
    recount();
}

}  // namespace platform::ui
