// An owner-data report list: the list knows only its row count and its columns; cell texts come
// from the virtual cellText(row, column) while rows are painted, so only visible rows are asked.
// Nothing is kept per row: filling, selecting all and paging cost the same at any row count. The
// selection is a set of row ranges (row_selection.h); select-all is one range, and batches of
// ranges are selected at once.
//
// Drawing, row by row from the top: a selected row is filled with the highlight colour, across
// all columns and out to the right edge of the client area (whole-row drawing and client-width
// selection, both on by default); texts too wide for their cell end in "..." (shortenText, margin
// 4 for column 0 and 12 for the others; a text is drawn 2 pixels inside column 0's cell and 6
// inside the others'); column 0 is left-aligned, the others as their column says unless shortened
// (then left-aligned). Without focus, selected rows are drawn as selected only with the
// always-show-selection style. The focused row gets a focus rectangle while the list has focus.
//
// Mouse and keys as a report list has them: a click selects its row alone (a click on a row that
// is already selected waits for the release, so that a selection can be dragged), Ctrl toggles,
// Shift extends from the anchor, a click below the rows clears the selection; a right click on an
// unselected row selects it; the arrows, Page Up/Down, Home and End move the focus (and the
// selection unless Ctrl is held), Space selects the focused row. Dragging with the left button
// from a row calls the begin-drag hook with that row; a header click reports its column.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/row_selection.h"
#include "platform/ui/ui_types.h"

class QHeaderView;
class QPainter;

namespace platform::ui {

class ReportHeaderModel;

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

class ReportList : public QAbstractScrollArea {
public:
    // `style`: the list-view styles (lvs); a list made by a program shows its selection always.
    explicit ReportList(QWidget* parent = nullptr, std::uint32_t style = kDefaultStyle);
    ~ReportList() override;

    static constexpr std::uint32_t kDefaultStyle = lvs::Report | lvs::ShowSelAlways | lvs::OwnerData;
    std::uint32_t listStyle() const { return style_; }
    void setListStyle(std::uint32_t style);
    bool showsSelectionAlways() const;

    // Columns: title, width in pixels, alignment of their texts.
    int insertColumn(int column, const QString& title, int width, Qt::Alignment alignment = Qt::AlignLeft);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    Qt::Alignment columnAlignment(int column) const;
    QString columnTitle(int column) const;
    int columnWidthAt(int column) const;
    void setColumnWidthAt(int column, int width);
    QHeaderView* header() const { return header_; }

    // The row count. When it stays the same the selection and the focus stay (a refresh); when
    // it changes the selection is cleared and the focus kept only on a row that still exists.
    void setRowCount(int count);
    int rowCount() const { return rows_; }
    // Rows inserted or removed at a place: the selection and the focus move with their rows.
    void insertRows(int row, int count);
    void removeRows(int row, int count);
    void removeAllRows();
    // Removes every selected row at once (the selection moves nowhere: nothing stays selected).
    void removeSelectedRows();
    // Repaints the rows (texts are asked again) when the event loop next paints; updateNow at once.
    void invalidateRows();
    void updateNow();

    // The text of one cell; the base answers an empty text.
    virtual QString cellText(int row, int column) const;
    // Called for every row as it is painted: selected and focused as drawn (focused: the focused
    // row while the list has the keyboard focus).
    virtual void onRowPainted(int row, bool selected, bool focused);

    // Whole-row drawing (off: only column 0's cell shows the selection) and the fill of rows that
    // are not selected (invalid: the palette's base colour).
    void setWholeRowDrawing(bool on);
    bool wholeRowDrawing() const { return wholeRow_; }
    void setTextBackColour(const QColor& colour);
    QColor textBackColour() const { return textBack_; }

    // Selection. Queries read the ranges.
    std::vector<int> selectedRows() const;  // ascending, each once
    const std::vector<RowRange>& selectedRanges() const { return selection_.ranges(); }
    int selectedCount() const { return selection_.count(); }
    // The first selected row after `after` (-1: from the start), or -1.
    int nextSelectedRow(int after) const { return selection_.next(after); }
    void selectRowAt(int row, bool keepOthers = false);
    // Selects the ranges (clipped to the rows) in one step.
    void selectRanges(const std::vector<RowRange>& ranges, bool keepOthers = false);
    void selectAllRows();  // one range
    void clearRowSelection();
    int focusedRow() const { return focus_; }
    void setFocusedRow(int row);

    // Geometry in viewport coordinates.
    ReportHit hitTest(const QPoint& viewportPoint) const;
    int rowAt(int y) const;
    QRect rowBounds(int row) const;  // all columns
    QRect cellRect(int row, int column) const;
    int rowHeight() const;
    int topRow() const;
    void scrollToRow(int row);  // the row becomes the top row (as far as the rows allow)
    void ensureRowVisible(int row);
    // Scrolls by a number of pixels (whole rows, as the list moves by rows; at least one).
    void scrollByPixels(int dy);
    // Rows that fit the viewport whole.
    int pageRows() const;

    void setNotify(NotifySink sink) { notify_ = std::move(sink); }
    // Runs when the user starts dragging from a row with the left button.
    void setBeginDragHook(std::function<void(int row)> hook) { beginDrag_ = std::move(hook); }
    // Runs when the user clicks a column's header (also notified as ColumnClick).
    void setColumnClickHook(std::function<void(int column)> hook) { columnClick_ = std::move(hook); }
    // The column of the header click being notified (-1 outside that notification).
    int clickedColumn() const { return clickedColumn_; }

protected:
    // Draws one row as described above.
    virtual void drawRow(QPainter& painter, int row, bool listHasFocus);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ReportHeaderModel;
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    void updateGeometries();
    void selectionChanged();
    bool singleSelection() const;
    void moveFocusTo(int row, Qt::KeyboardModifiers modifiers);
    int totalColumnWidth() const;

    std::uint32_t style_;
    QHeaderView* header_;
    ReportHeaderModel* headerModel_;
    std::vector<Column> columns_;
    int rows_ = 0;
    RowSelection selection_;
    int focus_ = -1;
    int anchor_ = -1;
    bool wholeRow_ = true;
    QColor textBack_;
    NotifySink notify_;
    std::function<void(int)> beginDrag_;
    std::function<void(int)> columnClick_;
    int clickedColumn_ = -1;
    // The press that may become a drag, and a click on a selected row that selects it alone
    // when the button is released without a drag.
    int pressRow_ = -1;
    QPoint pressPos_;
    bool dragArmed_ = false;
    bool selectOnRelease_ = false;
};

}  // namespace platform::ui
