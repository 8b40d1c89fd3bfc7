#include "platform/ui/report_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/ui/text_metrics.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

ReportModel::ReportModel(ReportList* list) : QAbstractTableModel(list), list_(list) {}

int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_->columnCount(); }

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    // Texts are fetched by the delegate while it paints; the model hands out nothing per row.
    if (role == Qt::TextAlignmentRole && index.isValid())
        return QVariant(static_cast<int>(list_->columnAlignment(index.column()) | Qt::AlignVCenter));
    return QVariant();
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < list_->columnCount())
        return list_->columns_[section].title;
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < list_->columnCount())
        return QVariant(static_cast<int>(list_->columnAlignment(section) | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void ReportModel::resetRows(int count) {
    beginResetModel();
    rows_ = std::max(0, count);
    endResetModel();
}

void ReportModel::insertRowsAt(int row, int count) {
    if (count <= 0) return;
    row = std::clamp(row, 0, rows_);
    beginInsertRows(QModelIndex(), row, row + count - 1);
    rows_ += count;
    endInsertRows();
}

void ReportModel::removeRowsAt(int row, int count) {
    if (row < 0 || count <= 0 || row >= rows_) return;
    count = std::min(count, rows_ - row);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    rows_ -= count;
    endRemoveRows();
}

void ReportModel::columnsChanged() {
    beginResetModel();
    endResetModel();
}

void ReportModel::refresh() {
    if (rows_ > 0 && list_->columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, list_->columnCount() - 1));
}

// Paints a cell: whole-row selection colours, the text from the list, shortened to fit.
class ReportDelegate : public QStyledItemDelegate {
public:
    explicit ReportDelegate(ReportList* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const int column = index.column();
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = list_->hasFocus() && list_->currentIndex().row() == row;
        const QPalette& pal = option.palette;
        painter->save();
        QRect cell = option.rect;
        // The last column's selection reaches the right edge of the client area.
        if (column == list_->columnCount() - 1) cell.setRight(std::max(cell.right(), list_->viewport()->width() - 1));
        painter->fillRect(cell, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        const QString text = list_->cellText(row, column);
        if (!text.isEmpty()) {
            const int margin = column == 0 ? 4 : 12;
            const int inset = column == 0 ? 2 : 6;
            const QString shown = shortenText(option.fontMetrics, text, option.rect.width(), margin);
            Qt::Alignment align = list_->columnAlignment(column) & Qt::AlignHorizontal_Mask;
            if (shown != text) align = Qt::AlignLeft;
            painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            painter->drawText(option.rect.adjusted(inset, 0, -inset, 0),
                              static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        }
        painter->restore();
        if (column == 0) list_->onRowPainted(row, selected, focused);
    }

private:
    ReportList* list_;
};

ReportList::ReportList(QWidget* parent) : QTableView(parent), model_(new ReportModel(this)) {
    setModel(model_);
    setItemDelegate(new ReportDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setDragEnabled(false);
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection&, const QItemSelection&) {
                         if (notify_) notify_(notify::SelChange);
                     });
    QObject::connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (notify_) notify_(notify::DoubleClick);
    });
}

ReportList::~ReportList() = default;

int ReportList::insertColumn(int column, const QString& title, int width, Qt::Alignment alignment) {
    column = std::clamp(column, 0, columnCount());
    columns_.insert(columns_.begin() + column, Column{title, alignment});
    model_->columnsChanged();
    setColumnWidth(column, width);
    return column;
}

Qt::Alignment ReportList::columnAlignment(int column) const {
    if (column < 0 || column >= columnCount()) return Qt::AlignLeft;
    return columns_[column].alignment;
}

void ReportList::setRowCount(int count) {
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c) widths.push_back(columnWidth(c));
    model_->resetRows(count);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, widths[c]);
}

int ReportList::rowCount() const { return model_->rows_; }

void ReportList::insertRows(int row, int count) { model_->insertRowsAt(row, count); }

void ReportList::removeRows(int row, int count) { model_->removeRowsAt(row, count); }

void ReportList::invalidateRows() { viewport()->update(); }

QString ReportList::cellText(int, int) const { return QString(); }

void ReportList::onRowPainted(int, bool, bool) {}

std::vector<int> ReportList::selectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ReportList::selectRowAt(int row, bool keepOthers) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (!keepOthers) flags |= QItemSelectionModel::Clear;
    selectionModel()->select(model_->index(row, 0), flags);
}

void ReportList::selectAllRows() {
    if (rowCount() == 0 || columnCount() == 0) return;
    QItemSelection all(model_->index(0, 0), model_->index(rowCount() - 1, columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void ReportList::clearRowSelection() { selectionModel()->clearSelection(); }

bool ReportList::isRowSelected(int row) const {
    return row >= 0 && row < rowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

int ReportList::focusedRow() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReportList::setFocusedRow(int row) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

int ReportList::rowHeight() const { return verticalHeader()->defaultSectionSize(); }

ReportHit ReportList::hitTest(const QPoint& p) const {
    ReportHit hit;
    const QRect area = viewport()->rect();
    if (p.y() < 0) hit.flags |= ReportHit::Above;
    if (p.y() >= area.height()) hit.flags |= ReportHit::Below;
    if (p.x() < 0) hit.flags |= ReportHit::ToLeft;
    if (p.x() >= area.width()) hit.flags |= ReportHit::ToRight;
    if (hit.flags) return hit;
    const int row = rowAt(p.y());
    if (row >= 0) {
        hit.row = row;
        hit.flags = ReportHit::OnItem;
    } else {
        hit.flags = ReportHit::Nowhere;
    }
    return hit;
}

void ReportList::scrollByPixels(int dy) {
    const int rows = dy / std::max(1, rowHeight()) + (dy > 0 ? 1 : (dy < 0 ? -1 : 0));
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (dy == 0 ? 0 : rows));
}

void ReportList::startDrag(Qt::DropActions) {
    const int row = focusedRow();
    if (beginDrag_ && row >= 0) beginDrag_(row);
}

}  // namespace platform::ui
