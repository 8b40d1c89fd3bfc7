// An owner-data report list: the list knows only its row count and its columns; cell texts come
// from the virtual cellText(row, column) while rows are painted, so only visible rows are asked.
// No per-row items, no resizing to contents, no proxy sorting. Whole-row selection drawn out to
// the right edge; texts too wide for their column end in "..." (shortenText, margins 4 for the
// first column and 12 for the others; a shortened text is left-aligned).
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <vector>

#include "platform/ui/controls.h"

namespace platform::ui {

class ReportList;

class ReportModel : public QAbstractTableModel {
public:
    explicit ReportModel(ReportList* list);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void resetRows(int count);
    void insertRowsAt(int row, int count);
    void removeRowsAt(int row, int count);
    void columnsChanged();
    void refresh();

private:
    friend class ReportList;
    ReportList* list_;
    int rows_ = 0;
};

// Hit-test outcome: a row, or where the point lies relative to the rows.
struct ReportHit {
    enum Flag : unsigned {
        OnItem = 0x0E,   // on a row
        Nowhere = 0x01,  // inside the list, below the last row
        Above = 0x08,
        Below = 0x10,
        ToLeft = 0x40,
        ToRight = 0x20,
    };
    int row = -1;
    unsigned flags = 0;
};

class ReportList : public QTableView {
public:
    explicit ReportList(QWidget* parent = nullptr);
    ~ReportList() override;

    // Columns: title, width in pixels, alignment of their texts.
    int insertColumn(int column, const QString& title, int width, Qt::Alignment alignment = Qt::AlignLeft);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    Qt::Alignment columnAlignment(int column) const;
    int columnWidthAt(int column) const { return columnWidth(column); }

    void setRowCount(int count);
    int rowCount() const;
    void insertRows(int row, int count);
    void removeRows(int row, int count);
    // Repaints every visible row (texts are asked again).
    void invalidateRows();

    // The text of one cell; the base answers an empty text.
    virtual QString cellText(int row, int column) const;
    // Called for every row as it is painted (selected and focused as drawn).
    virtual void onRowPainted(int row, bool selected, bool focused);

    // Selected rows collected from the selection ranges: ascending, each once.
    std::vector<int> selectedRows() const;
    void selectRowAt(int row, bool keepOthers = false);
    void selectAllRows();  // one selection range
    void clearRowSelection();
    bool isRowSelected(int row) const;
    int focusedRow() const;
    void setFocusedRow(int row);

    ReportHit hitTest(const QPoint& viewportPoint) const;
    // Scrolls by a number of pixels (whole rows, as the list moves by rows).
    void scrollByPixels(int dy);
    int rowHeight() const;

    void setNotify(NotifySink sink) { notify_ = std::move(sink); }
    // Runs when the user starts dragging from a row.
    void setBeginDragHook(std::function<void(int row)> hook) { beginDrag_ = std::move(hook); }

    ReportModel* reportModel() const { return model_; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    friend class ReportModel;
    friend class ReportDelegate;
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    ReportModel* model_;
    std::vector<Column> columns_;
    NotifySink notify_;
    std::function<void(int)> beginDrag_;
};

}  // namespace platform::ui
