// The extended list control: the base of the editor's lists. A report list whose rows are drawn
// whole (rowSelect), selected out to the right edge of the client area, with cell texts from the
// virtual GetCellText, shortened texts, a current item (the row most recently drawn as selected,
// or as focused while the list has the keyboard focus) and a snapshot of the selected rows.
//
// It takes over a template's list control by id (it never makes its list itself), or is made by
// the program with report view, owner-drawn rows and owner data.
#pragma once

#include <vector>

#include "platform/ui/report_list.h"

namespace platform::ui {

class Dialog;

// The selected rows' indices, in the order they were added.
class ItemSelectList {
public:
    ItemSelectList() = default;
    ~ItemSelectList() { Clear(); }
    ItemSelectList(const ItemSelectList&) = delete;
    ItemSelectList& operator=(const ItemSelectList&) = delete;

    void Clear() { items_.clear(); }
    // The index at a position; -1 outside the list.
    int GetAt(int position) const;
    // Appends the index unless it is already there (indices that arrive in ascending order, as a
    // collection of the selection gives them, are checked in constant time).
    void AddUnique(int index);
    int GetCount() const { return static_cast<int>(items_.size()); }

private:
    std::vector<int> items_;
    bool ascending_ = true;
};

class CListCtrlEx : public ReportList {
public:
    // Takes over the report list `controlId` of the dialog (its id, rectangle, tab order, list
    // styles and notifications). When the dialog has no such control the list is a hidden child
    // of the dialog and isAttached() is false.
    CListCtrlEx(int controlId, Dialog* parent);
    // Made by the program itself: report view, owner-drawn rows, owner data; rowSelect on.
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    bool isAttached() const { return attached_; }

    // The text of one cell (UTF-8); the base answers an empty text. A derived list returns a
    // buffer of its own that the next call may overwrite.
    virtual const char* GetCellText(int row, int column);

    // Whole-row drawing with the owner-drawn style on or off; true when the style changed.
    bool SetRowSelect(bool on);
    bool IsRowSelect() const { return rowSelect_; }
    // With the always-show-selection style: the snapshot becomes the selected rows, ascending;
    // without it the snapshot is left as it was.
    void CollectSelection();
    // Collects the selection; null (count untouched) when it is empty, else a new array of the
    // indices (the caller deletes it with delete[]) and their number in *count.
    int* GetSelectedIndices(int* count);
    // Empties the snapshot and, with the always-show-selection style, deletes the selected rows;
    // then repaints at once.
    void DeleteSelectedRows();
    // Repaints at once the focused row and, without the always-show-selection style, the
    // selected rows.
    void RepaintSelectedRows();

    // The current item: -1 before any row has been drawn as selected (or focused with the focus),
    // and whenever the row it names is at or past the row count.
    int currentItem() const;
    bool clientWidthSelect() const { return true; }  // never changed
    int clientWidth() const { return clientWidth_; }
    const ItemSelectList& selection() const { return selection_; }

protected:
    QString cellText(int row, int column) const override;
    void onRowPainted(int row, bool selected, bool focused) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void focusChanged(QFocusEvent* event);
    bool rowSelect_ = false;
    int currentItem_ = -1;
    ItemSelectList selection_;
    int clientWidth_ = 0;
    bool attached_ = false;
};

}  // namespace platform::ui
