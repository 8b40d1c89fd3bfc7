/*
 * Implements the extended list's selection snapshot and its row-select mode on top of ReportList.
 * ItemSelectList keeps indices without duplicates: it checks with a binary search while they
 * arrive in ascending order and with a linear search once one arrives out of order.
 * CollectSelection fills that list from the base's selected ranges, and GetSelectedIndices and
 * DeleteSelectedRows work from it. The paint and focus overrides keep currentItem_ and the
 * painting of the selection up to date.
 */
#include "platform/ui/list_ctrl_ex.h"

#include <QApplication>
#include <QFocusEvent>
#include <QRegion>

#include <algorithm>

#include "platform/ui/dialog.h"

namespace platform::ui {

int ItemSelectList::GetAt(int position) const {
    if (position < 0 || position >= GetCount()) return -1;
    return items_[static_cast<std::size_t>(position)];
}

void ItemSelectList::AddUnique(int index) {
    // For example, with [2, 5], adding 7 appends it, adding 5 is found by the binary search and
    // skipped, and adding 3 clears ascending_ and gives [2, 5, 3]. After that, every check is
    // linear.
    if (items_.empty() || (ascending_ && index > items_.back())) {
        items_.push_back(index);
        return;
    }
    if (ascending_) {
        if (std::binary_search(items_.begin(), items_.end(), index)) return;
        ascending_ = false;
    } else if (std::find(items_.begin(), items_.end(), index) != items_.end()) {
        return;
    }
    items_.push_back(index);
}

CListCtrlEx::CListCtrlEx(int controlId, Dialog* parent)
    : ReportList(parent, parent ? parent->controlStyle(controlId) & 0xFFFF : kDefaultStyle) {
    // Whole-row drawing follows the owner-drawn style that the template gave.
    setWholeRowDrawing((listStyle() & lvs::OwnerDrawFixed) != 0);
    attached_ = parent && parent->attachControl(controlId, this);
    // A list the dialog could not take over stays as a hidden child.
    if (!attached_) hide();
}

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : ReportList(parent, lvs::Report | lvs::OwnerDrawFixed | lvs::OwnerData | lvs::ShowSelAlways) {
    rowSelect_ = true;
    setWholeRowDrawing(true);
}

CListCtrlEx::~CListCtrlEx() = default;

const char* CListCtrlEx::GetCellText(int, int) { return ""; }

QString CListCtrlEx::cellText(int row, int column) const {
    // The derived list writes the text into a buffer of its own.
    const char* text = const_cast<CListCtrlEx*>(this)->GetCellText(row, column);
    return text ? QString::fromUtf8(text) : QString();
}

bool CListCtrlEx::SetRowSelect(bool on) {
    // Updates are held off so that the style change and the invalidation repaint once. rowSelect_
    // is set even when the style is already as asked.
    setUpdatesEnabled(false);
    rowSelect_ = on;
    const std::uint32_t before = listStyle();
    const std::uint32_t after = on ? before | lvs::OwnerDrawFixed : before & ~lvs::OwnerDrawFixed;
    const bool changed = after != before;
    if (changed) {
        setListStyle(after);
        setWholeRowDrawing(on);
        invalidateRows();
    }
    setUpdatesEnabled(true);
    return changed;
}

void CListCtrlEx::CollectSelection() {
    if (!showsSelectionAlways()) return;
    selection_.Clear();
    // Ranges are inclusive: a range of 2 to 4 adds 2, 3 and 4.
    for (const RowRange& range : selectedRanges())
        for (int row = range.first; row <= range.last; ++row) selection_.AddUnique(row);
}

int* CListCtrlEx::GetSelectedIndices(int* count) {
    CollectSelection();
    const int n = selection_.GetCount();
    if (n == 0) return nullptr;
    // The caller owns the array and frees it with delete[].
    int* indices = new int[static_cast<std::size_t>(n)];
    for (int i = 0; i < n; ++i) indices[i] = selection_.GetAt(i);
    if (count) *count = n;
    return indices;
}

void CListCtrlEx::DeleteSelectedRows() {
    selection_.Clear();
    if (showsSelectionAlways()) removeSelectedRows();
    updateNow();
}

void CListCtrlEx::RepaintSelectedRows() {
    QRegion region;
    auto add = [&](int row) {
        // Rows outside the page from topRow() to topRow() + pageRows() are skipped. The row's
        // rectangle is then widened to start at the left edge of its first cell.
        if (row < 0 || row < topRow() || row > topRow() + pageRows()) return;
        QRect r = rowBounds(row);
        r.setLeft(cellRect(row, 0).left());
        region += r;
    };
    add(focusedRow());
    // The walk starts just above the top row, so the top row itself is found, and it ends at -1 or
    // past the visible page.
    if (!showsSelectionAlways())
        for (int row = nextSelectedRow(topRow() - 1); row >= 0 && row <= topRow() + pageRows();
             row = nextSelectedRow(row))
            add(row);
    if (!region.isEmpty()) viewport()->repaint(region);
}

// currentItem_ may name a row that has been removed since it was painted; such a row reads as -1.
int CListCtrlEx::currentItem() const { return currentItem_ < rowCount() ? currentItem_ : -1; }

void CListCtrlEx::onRowPainted(int row, bool selected, bool focused) {
    // The current item follows painting: it is the last row painted as selected or focused.
    if (selected || focused) currentItem_ = row;
}

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    ReportList::resizeEvent(event);
    // The width is read after the base has handled the resize, so it is the viewport's new width.
    clientWidth_ = viewport()->width();
}

void CListCtrlEx::focusChanged(QFocusEvent* event) {
    // A focus change inside the list (its header, an editor) needs nothing.
    QWidget* other = QApplication::focusWidget();
    // On gaining focus, or on losing it to a widget outside the list or to none, the selection's
    // look changes, so it is repainted.
    if (event->gotFocus() || !other || !isAncestorOf(other)) {
        if (rowSelect_) RepaintSelectedRows();
    }
}

void CListCtrlEx::focusInEvent(QFocusEvent* event) {
    ReportList::focusInEvent(event);
    focusChanged(event);
}

void CListCtrlEx::focusOutEvent(QFocusEvent* event) {
    ReportList::focusOutEvent(event);
    focusChanged(event);
}

}  // namespace platform::ui
