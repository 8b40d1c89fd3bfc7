// The selected rows of a list as ranges: sorted, disjoint and never adjacent (touching ranges are
// merged), so that selecting all rows, or any run of rows, is one range whatever the row count.
#pragma once

#include <vector>

namespace platform::ui {

struct RowRange {
    int first = 0;
    int last = 0;  // inclusive
    bool operator==(const RowRange&) const = default;
};

class RowSelection {
public:
    bool empty() const { return ranges_.empty(); }
    int count() const { return count_; }
    const std::vector<RowRange>& ranges() const { return ranges_; }

    void clear();
    // Adds first..last (ignored when last < first).
    void add(int first, int last);
    // Adds many ranges at once, in any order, overlapping or not.
    void addAll(std::vector<RowRange> ranges);
    void remove(int first, int last);
    void toggle(int row);

    bool contains(int row) const;
    // The first selected row after `after` (-1: from the start), or -1.
    int next(int after) const;
    // How many selected rows lie before `row`.
    int countBefore(int row) const;

    // Rows inserted at `row` (unselected): later rows move down by count.
    void insertRows(int row, int count);
    // Rows row..row+count-1 removed: later rows move up by count.
    void removeRows(int row, int count);

private:
    void recount();
    std::vector<RowRange> ranges_;
    int count_ = 0;
};

}  // namespace platform::ui
