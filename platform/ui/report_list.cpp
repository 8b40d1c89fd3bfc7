/*
 * Draws a report-style list whose rows hold no data: only a row count is kept, and the text of
 * each visible cell is asked from cellText while painting. Columns live in columns_ and are shown
 * by a QHeaderView over a model with columns and no rows, so the header's section sizes are the
 * column widths. The selection is a set of row ranges in selection_, and focus_ and anchor_ are
 * row indices that each row insertion or removal shifts or drops to -1. The vertical scroll bar
 * counts rows and the horizontal one pixels; updateGeometries recomputes both, and the header's
 * place, after changes to size, font, rows or columns.
 */
#include "platform/ui/report_list.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include "platform/ui/text_metrics.h"

namespace platform::ui {

// The header's model: columns only, no rows.
class ReportHeaderModel : public QAbstractTableModel {
public:
    explicit ReportHeaderModel(ReportList* list) : QAbstractTableModel(list), list_(list) {}
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : list_->columnCount(); }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= list_->columnCount()) return QVariant();
        if (role == Qt::DisplayRole) return list_->columns_[static_cast<std::size_t>(section)].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant(static_cast<int>(list_->columnAlignment(section) | Qt::AlignVCenter));
        return QVariant();
    }
    // Wrapping the change of columns_ in begin/end lets the header learn of the new column and add
    // a section for it.
    void insertColumnAt(int column, const std::function<void()>& insert) {
        beginInsertColumns(QModelIndex(), column, column);
        insert();
        endInsertColumns();
    }

private:
    ReportList* list_;
};

ReportList::ReportList(QWidget* parent, std::uint32_t style)
    : QAbstractScrollArea(parent),
      style_(style),
      header_(new QHeaderView(Qt::Horizontal, this)),
      headerModel_(new ReportHeaderModel(this)) {
    header_->setModel(headerModel_);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setStretchLastSection(false);
    header_->setHighlightSections(false);
    header_->setSectionsClickable((style_ & lvs::NoSortHeader) == 0);
    header_->setFocusPolicy(Qt::NoFocus);
    // A dragged column edge changes the total width, so the horizontal range and the painted cells
    // follow.
    QObject::connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    // clickedColumn_ holds the column only while the callbacks run and is -1 again afterwards.
    QObject::connect(header_, &QHeaderView::sectionClicked, this, [this](int column) {
        clickedColumn_ = column;
        if (columnClick_) columnClick_(column);
        if (notify_) notify_(notify::ColumnClick);
        clickedColumn_ = -1;
    });
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    updateGeometries();
}

ReportList::~ReportList() = default;

void ReportList::setListStyle(std::uint32_t style) {
    style_ = style;
    header_->setSectionsClickable((style_ & lvs::NoSortHeader) == 0);
    // Switching to single selection keeps one row, the one selection_.next(-1) returns.
    if (singleSelection() && selection_.count() > 1) {
        const int keep = selection_.next(-1);
        selection_.clear();
        selection_.add(keep, keep);
    }
    viewport()->update();
}

bool ReportList::showsSelectionAlways() const { return (style_ & lvs::ShowSelAlways) != 0; }

bool ReportList::singleSelection() const { return (style_ & lvs::SingleSel) != 0; }

int ReportList::insertColumn(int column, const QString& title, int width, Qt::Alignment alignment) {
    // An out-of-range position is clamped: column 10 in a list of 3 columns appends at 3, and that
    // is the index returned. A negative width becomes 0.
    column = std::clamp(column, 0, columnCount());
    headerModel_->insertColumnAt(column, [&] { columns_.insert(columns_.begin() + column, Column{title, alignment}); });
    header_->resizeSection(column, std::max(0, width));
    updateGeometries();
    viewport()->update();
    return column;
}

Qt::Alignment ReportList::columnAlignment(int column) const {
    if (column < 0 || column >= columnCount()) return Qt::AlignLeft;
    return columns_[static_cast<std::size_t>(column)].alignment;
}

QString ReportList::columnTitle(int column) const {
    if (column < 0 || column >= columnCount()) return QString();
    return columns_[static_cast<std::size_t>(column)].title;
}

int ReportList::columnWidthAt(int column) const {
    if (column < 0 || column >= columnCount()) return 0;
    return header_->sectionSize(column);
}

void ReportList::setColumnWidthAt(int column, int width) {
    if (column >= 0 && column < columnCount()) header_->resizeSection(column, std::max(0, width));
}

int ReportList::totalColumnWidth() const { return header_->length(); }

void ReportList::setRowCount(int count) {
    count = std::max(0, count);
    // Any change of count clears the selection, and indices at or past the new count drop to -1.
    // SelChange is sent only if something was selected; the viewport is repainted even when the
    // count stays the same.
    if (count != rows_) {
        rows_ = count;
        const bool hadSelection = !selection_.empty();
        selection_.clear();
        if (focus_ >= rows_) focus_ = -1;
        if (anchor_ >= rows_) anchor_ = -1;
        if (pressRow_ >= rows_) pressRow_ = -1;
        updateGeometries();
        if (hadSelection) selectionChanged();
    }
    viewport()->update();
}

void ReportList::insertRows(int row, int count) {
    if (count <= 0) return;
    row = std::clamp(row, 0, rows_);
    // Limited so rows_ cannot pass the largest int. Indices at or after the insertion point shift:
    // with 2 rows inserted at 3, focus 5 becomes 7.
    count = std::min(count, 0x7FFFFFFF - rows_);
    rows_ += count;
    selection_.insertRows(row, count);
    if (focus_ >= row) focus_ += count;
    if (anchor_ >= row) anchor_ += count;
    updateGeometries();
    viewport()->update();
}

void ReportList::removeRows(int row, int count) {
    if (row < 0 || count <= 0 || row >= rows_) return;
    count = std::min(count, rows_ - row);
    const int before = selection_.count();
    selection_.removeRows(row, count);
    rows_ -= count;
    // Removing 3 rows at 2 moves index 6 to 3, drops index 3 to -1 and leaves index 1 alone.
    auto follow = [row, count](int& index) {
        if (index >= row + count)
            index -= count;
        else if (index >= row)
            index = -1;
    };
    follow(focus_);
    follow(anchor_);
    pressRow_ = -1;
    updateGeometries();
    viewport()->update();
    if (selection_.count() != before) selectionChanged();
}

void ReportList::removeAllRows() { removeRows(0, rows_); }

void ReportList::removeSelectedRows() {
    if (selection_.empty()) return;
    // A selected index drops to -1; any other shifts down by the number of selected rows before
    // it: with rows 1 and 3 selected, focus 5 becomes 3. SelChange is always sent, since the
    // selection was not empty.
    auto follow = [this](int& index) {
        if (index < 0) return;
        index = selection_.contains(index) ? -1 : index - selection_.countBefore(index);
    };
    follow(focus_);
    follow(anchor_);
    pressRow_ = -1;
    rows_ -= selection_.count();
    selection_.clear();
    updateGeometries();
    viewport()->update();
    selectionChanged();
}

void ReportList::invalidateRows() { viewport()->update(); }

void ReportList::updateNow() { viewport()->repaint(); }

// Here every cell is empty, and drawRow skips empty text.
QString ReportList::cellText(int, int) const { return QString(); }

void ReportList::onRowPainted(int, bool, bool) {}

void ReportList::setWholeRowDrawing(bool on) {
    if (wholeRow_ == on) return;
    wholeRow_ = on;
    viewport()->update();
}

void ReportList::setTextBackColour(const QColor& colour) {
    textBack_ = colour;
    viewport()->update();
}

std::vector<int> ReportList::selectedRows() const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selection_.count()));
    for (const RowRange& r : selection_.ranges())
        for (int row = r.first; row <= r.last; ++row) rows.push_back(row);
    return rows;
}

void ReportList::selectionChanged() {
    viewport()->update();
    if (notify_) notify_(notify::SelChange);
}

void ReportList::selectRowAt(int row, bool keepOthers) {
    if (row < 0 || row >= rows_) return;
    // In single selection the new row always replaces the old ones.
    if (!keepOthers || singleSelection()) selection_.clear();
    selection_.add(row, row);
    selectionChanged();
}

void ReportList::selectRanges(const std::vector<RowRange>& ranges, bool keepOthers) {
    std::vector<RowRange> clipped;
    clipped.reserve(ranges.size());
    // Each range is clipped to 0..rows_-1, and empty results are dropped: with 10 rows, {-3, 4}
    // becomes {0, 4} and {12, 15} vanishes. In single selection only the first row of the first
    // clipped range is kept. SelChange is sent even when nothing changed.
    for (const RowRange& r : ranges) {
        const int first = std::max(0, r.first);
        const int last = std::min(rows_ - 1, r.last);
        if (first <= last) clipped.push_back(RowRange{first, last});
    }
    if (!keepOthers) selection_.clear();
    if (singleSelection()) {
        if (!clipped.empty()) {
            selection_.clear();
            selection_.add(clipped.front().first, clipped.front().first);
        }
    } else {
        selection_.addAll(std::move(clipped));
    }
    selectionChanged();
}

void ReportList::selectAllRows() {
    if (rows_ == 0) return;
    selectRanges({RowRange{0, rows_ - 1}});
}

void ReportList::clearRowSelection() {
    if (selection_.empty()) return;
    selection_.clear();
    selectionChanged();
}

void ReportList::setFocusedRow(int row) {
    // -1 is accepted and clears the focus.
    if (row < -1 || row >= rows_) return;
    focus_ = row;
    viewport()->update();
}

// Font height plus 4 pixels, never below 1, so the divisions by it are safe.
int ReportList::rowHeight() const { return std::max(1, fontMetrics().height() + 4); }

// The vertical scroll bar's value is the index of the first visible row.
int ReportList::topRow() const { return verticalScrollBar()->value(); }

int ReportList::pageRows() const { return std::max(1, viewport()->height() / rowHeight()); }

int ReportList::rowAt(int y) const {
    if (y < 0) return -1;
    // Computed in long long so a large top row plus the offset cannot overflow. Example: row
    // height 20, top row 5, y 45 gives row 7; a y below the last row gives -1.
    const long long row = static_cast<long long>(topRow()) + y / rowHeight();
    return row < rows_ ? static_cast<int>(row) : -1;
}

// Shifted left by the horizontal scroll and as wide as all columns together.
QRect ReportList::rowBounds(int row) const {
    const int y = (row - topRow()) * rowHeight();
    return QRect(-horizontalScrollBar()->value(), y, totalColumnWidth(), rowHeight());
}

QRect ReportList::cellRect(int row, int column) const {
    if (column < 0 || column >= columnCount()) return QRect();
    const int x = header_->sectionViewportPosition(column);
    return QRect(x, (row - topRow()) * rowHeight(), header_->sectionSize(column), rowHeight());
}

ReportHit ReportList::hitTest(const QPoint& viewportPoint) const {
    ReportHit hit;
    const QRect area = viewport()->rect();
    // Outside flags combine, e.g. a point left of and above the viewport gives Above and ToLeft
    // with no row. Inside, a point under the last row gives Nowhere.
    if (viewportPoint.y() < 0) hit.flags |= ReportHit::Above;
    if (viewportPoint.y() >= area.height()) hit.flags |= ReportHit::Below;
    if (viewportPoint.x() < 0) hit.flags |= ReportHit::ToLeft;
    if (viewportPoint.x() >= area.width()) hit.flags |= ReportHit::ToRight;
    if (hit.flags) return hit;
    const int row = rowAt(viewportPoint.y());
    if (row >= 0) {
        hit.row = row;
        hit.flags = ReportHit::OnItem;
    } else {
        hit.flags = ReportHit::Nowhere;
    }
    return hit;
}

// A negative row becomes 0; the scroll bar bounds a value above its maximum to its range.
void ReportList::scrollToRow(int row) { verticalScrollBar()->setValue(std::max(0, row)); }

// Scrolls only when needed: with 10 rows per page and top row 0, row 12 scrolls to 3, which makes
// it the last visible row.
void ReportList::ensureRowVisible(int row) {
    if (row < 0 || row >= rows_) return;
    if (row < topRow())
        scrollToRow(row);
    else if (row >= topRow() + pageRows())
        scrollToRow(row - pageRows() + 1);
}

void ReportList::scrollByPixels(int dy) {
    if (dy == 0) return;
    // Rounds away from zero by adding one row, so any movement scrolls: with row height 20, dy 45
    // gives 2 + 1 = 3 rows and dy -5 gives 0 - 1 = -1.
    const int rows = dy / rowHeight() + (dy > 0 ? 1 : -1);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + rows);
}

void ReportList::updateGeometries() {
    const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
    // The top margin leaves room for the header, which is then placed just above the viewport.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    QScrollBar* v = verticalScrollBar();
    const int page = pageRows();
    // The vertical maximum is rows_ minus a page, so the last page is full; the horizontal range
    // is in pixels, stepping 20. The header's offset follows the horizontal scroll.
    v->setRange(0, std::max(0, rows_ - page));
    v->setPageStep(page);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, totalColumnWidth() - area.width()));
    h->setPageStep(std::max(1, area.width()));
    h->setSingleStep(20);
    header_->setOffset(h->value());
}

void ReportList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void ReportList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometries();
}

// The deltas are ignored: painting reads both scroll bars, so the header's offset is refreshed and
// everything redrawn.
void ReportList::scrollContentsBy(int, int) {
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void ReportList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QColor back = textBack_.isValid() ? textBack_ : palette().color(QPalette::Base);
    painter.fillRect(viewport()->rect(), back);
    const bool focus = hasFocus();
    const int first = topRow();
    // One row past the number of fully visible rows, so a partly shown row at the bottom is also
    // drawn: 105 pixels at 20 per row from row 0 draws rows 0 to 6, fewer if the list is shorter.
    const int last = std::min(rows_ - 1, first + viewport()->height() / rowHeight() + 1);
    for (int row = first; row <= last; ++row) drawRow(painter, row, focus);
}

void ReportList::drawRow(QPainter& painter, int row, bool listHasFocus) {
    // The selection shows only while the list has focus or has the ShowSelAlways style.
    const bool selected = (listHasFocus || showsSelectionAlways()) && selection_.contains(row);
    const bool focused = listHasFocus && row == focus_;
    const QPalette& pal = palette();
    const QColor back = textBack_.isValid() ? textBack_ : pal.color(QPalette::Base);
    const QRect label = cellRect(row, 0);
    // With whole-row drawing the fill runs from the first column's left edge to at least the
    // viewport's right edge; otherwise only the first column's cell is filled.
    QRect rowRect = wholeRow_ ? rowBounds(row) : label;
    if (wholeRow_) {
        rowRect.setLeft(label.left());
        if (rowRect.right() + 1 < viewport()->width()) rowRect.setRight(viewport()->width() - 1);
    }
    painter.fillRect(rowRect, selected ? pal.color(QPalette::Highlight) : back);
    const QFontMetrics metrics = fontMetrics();
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    for (int column = 0; column < columnCount(); ++column) {
        const QRect cell = cellRect(row, column);
        if (cell.right() < 0 || cell.left() >= viewport()->width()) continue;
        const QString text = cellText(row, column);
        if (text.isEmpty()) continue;
        // The first column gets a tighter margin and inset than the others.
        const int margin = column == 0 ? 4 : 12;
        const int inset = column == 0 ? 2 : 6;
        const QString shown = shortenText(metrics, text, cell.width(), margin);
        Qt::Alignment align = Qt::AlignLeft;
        // A shortened text, and any text in the first column, is left-aligned; other columns use
        // their own alignment.
        if (column > 0 && shown.size() == text.size()) align = columnAlignment(column) & Qt::AlignHorizontal_Mask;
        // Highlighted text colour is used on the first column only, unless whole-row drawing is
        // on.
        const bool highlighted = selected && (wholeRow_ || column == 0);
        painter.setPen(highlighted ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        painter.drawText(cell.adjusted(inset, 0, -inset, 0), static_cast<int>(align) | flags, shown);
    }
    if (focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rowRect;
        option.backgroundColor = selected ? pal.color(QPalette::Highlight) : back;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    onRowPainted(row, selected, focused);
}

// Shift extends the selection from the anchor: anchor 2 and Shift+Down to 5 select 2..5, and with
// Control as well the range is added to the selection. A plain move selects only the new row and
// makes it the anchor, while Control alone moves only the focus. In single selection Shift is
// ignored.
void ReportList::moveFocusTo(int row, Qt::KeyboardModifiers modifiers) {
    if (rows_ == 0) return;
    row = std::clamp(row, 0, rows_ - 1);
    focus_ = row;
    if (modifiers & Qt::ShiftModifier && !singleSelection()) {
        if (anchor_ < 0) anchor_ = row;
        if (!(modifiers & Qt::ControlModifier)) selection_.clear();
        selection_.add(std::min(anchor_, row), std::max(anchor_, row));
        selectionChanged();
    } else if (!(modifiers & Qt::ControlModifier)) {
        anchor_ = row;
        selection_.clear();
        selection_.add(row, row);
        selectionChanged();
    }
    ensureRowVisible(row);
    viewport()->update();
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int current = focus_ < 0 ? -1 : focus_;
    switch (event->key()) {
        // With no focused row both Up and Down land on row 0. PageUp from focus 15 with 10 rows
        // per page goes to 15 - 9 = 6; PageDown always moves at least one row. moveFocusTo clamps
        // both.
        case Qt::Key_Up: moveFocusTo(current < 0 ? 0 : current - 1, mods); return;
        case Qt::Key_Down: moveFocusTo(current + 1, mods); return;
        case Qt::Key_PageUp: moveFocusTo(std::max(0, current) - (pageRows() - 1), mods); return;
        case Qt::Key_PageDown: moveFocusTo(std::max(0, current) + std::max(1, pageRows() - 1), mods); return;
        case Qt::Key_Home: moveFocusTo(0, mods); return;
        case Qt::Key_End: moveFocusTo(rows_ - 1, mods); return;
        case Qt::Key_Space:
            if (focus_ >= 0) {
                // Control+Space toggles the focused row and makes it the anchor; Space otherwise
                // reselects the focused row with the usual modifier rules.
                if (mods & Qt::ControlModifier && !singleSelection()) {
                    selection_.toggle(focus_);
                    anchor_ = focus_;
                    selectionChanged();
                } else {
                    moveFocusTo(focus_, mods);
                }
            }
            return;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

void ReportList::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const Qt::KeyboardModifiers mods = event->modifiers();
    setFocus(Qt::MouseFocusReason);
    dragArmed_ = false;
    selectOnRelease_ = false;
    pressRow_ = row;
    pressPos_ = pos;
    if (event->button() == Qt::RightButton) {
        // A right click on an unselected row selects just that row; on a selected row the
        // selection stays as it is.
        if (row >= 0 && !selection_.contains(row)) {
            focus_ = anchor_ = row;
            selectRowAt(row);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (row < 0) {
        // A left click below the last row clears the selection unless Shift or Control is held.
        if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier))) clearRowSelection();
        return;
    }
    dragArmed_ = true;
    if (mods & Qt::ShiftModifier && !singleSelection()) {
        moveFocusTo(row, mods & (Qt::ShiftModifier | Qt::ControlModifier));
    } else if (mods & Qt::ControlModifier && !singleSelection()) {
        focus_ = anchor_ = row;
        selection_.toggle(row);
        selectionChanged();
    } else if (selection_.contains(row)) {
        focus_ = anchor_ = row;
        selectOnRelease_ = true;
        viewport()->update();
    } else {
        moveFocusTo(row, Qt::NoModifier);
    }
}

void ReportList::mouseMoveEvent(QMouseEvent* event) {
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton) || pressRow_ < 0) return;
    // The drag starts only after a move of at least the platform's start-drag distance (Manhattan
    // length), and it starts once, since dragArmed_ is cleared.
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    dragArmed_ = false;
    selectOnRelease_ = false;
    const int row = pressRow_;
    if (beginDrag_) beginDrag_(row);
    if (notify_) notify_(notify::BeginDrag);
}

void ReportList::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no drag started collapses the selection to the pressed row.
    if (event->button() == Qt::LeftButton && selectOnRelease_ && pressRow_ >= 0 && pressRow_ < rows_) {
        anchor_ = focus_ = pressRow_;
        selectRowAt(pressRow_);
    }
    selectOnRelease_ = false;
    dragArmed_ = false;
}

void ReportList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press runs the full press handling again before the DoubleClick notice is sent.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && notify_) notify_(notify::DoubleClick);
}

// The selection and the focus rectangle depend on focus, so the rows are redrawn when it comes and
// goes.
void ReportList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ReportList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace platform::ui
