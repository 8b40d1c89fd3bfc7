/*
 * Exercises ReportList, a list widget that asks for cell text only when painting and keeps its
 * selection as row ranges. It reports clicks, drags and header clicks through hooks and a notify
 * callback. CountingList records the rows whose text is asked for and those painted, so tests can
 * see that only visible rows are fetched. ShownList builds a shown three-column list and collects
 * every notify code. Tests drive the widget with mouse and key events on the viewport and header,
 * then check selectedRows, selectedRanges, focusedRow and hitTest results.
 */
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/ui/report_list.h"
#include "platform/ui/testing/ui_test_support.h"

using platform::ui::ReportHit;
using platform::ui::ReportList;
using platform::ui::RowRange;

namespace {

// Overrides the two per-row callbacks to log them. The fields that cellText changes are mutable
// because cellText is const.
class CountingList : public ReportList {
public:
    QString cellText(int row, int column) const override {
        ++calls;
        rowsAsked.insert(row);
        // Returns "r<row>c<column>", so each cell's text is distinct.
        return QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    void onRowPainted(int row, bool selected, bool) override {
        painted.insert(row);
        // Keeps the last selected row painted, so the painting order can be checked.
        if (selected) lastSelectedPainted = row;
    }
    mutable int calls = 0;
    mutable std::set<int> rowsAsked;
    std::set<int> painted;
    int lastSelectedPainted = -1;
};

}  // namespace

TEST(ReportList, HundredThousandRowsAskOnlyForVisibleRows) {
    CountingList list;
    list.insertColumn(0, QStringLiteral("Path"), 200);
    list.insertColumn(1, QStringLiteral("Length"), 80, Qt::AlignRight);
    list.resize(320, 400);
    list.setRowCount(100000);
    list.show();
    list.grab();  // paints once
    // Rows that fit in the viewport, plus one for a partly shown row. For example, a 380-pixel
    // viewport with 19-pixel rows gives 21.
    const int visible = list.viewport()->height() / list.rowHeight() + 1;
    EXPECT_GT(list.calls, 0);
    // Painting 100000 rows may ask for at most one row beyond the visible ones, and never more
    // than 100. The highest row asked must lie near the top.
    EXPECT_LE(static_cast<int>(list.rowsAsked.size()), std::min(100, visible + 1));
    EXPECT_LE(*list.rowsAsked.rbegin(), visible + 1);
    // Scrolled far down, the rows asked are those on the screen.
    list.rowsAsked.clear();
    list.scrollToRow(90000);
    list.grab();
    EXPECT_LE(static_cast<int>(list.rowsAsked.size()), 100);
    // After scrolling to row 90000 the lowest row asked is at or past 90000, so rows above the
    // screen are not fetched.
    EXPECT_GE(*list.rowsAsked.begin(), 90000);
    uitest::screenshot(&list, QStringLiteral("report_list"));
}

TEST(ReportList, SelectionComesFromRangesAscendingAndUnique) {
    CountingList list;
    list.insertColumn(0, QStringLiteral("Path"), 100);
    list.insertColumn(1, QStringLiteral("Size"), 100);
    list.setRowCount(10);
    list.selectRowAt(7);
    list.selectRowAt(2, true);
    // Adding 7 a second time leaves a single 7. selectedRows comes back ascending whatever the
    // order of the calls.
    list.selectRowAt(7, true);
    list.selectRowAt(4, true);
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 4, 7}));
    list.selectAllRows();
    // Selecting all is kept as one range covering all ten rows.
    EXPECT_EQ(list.selectedRanges().size(), 1u);
    EXPECT_EQ(list.selectedRows().size(), 10u);
    list.clearRowSelection();
    EXPECT_TRUE(list.selectedRows().empty());
}

TEST(ReportList, PaintsSelectedRowsAndHitTests) {
    CountingList list;
    list.insertColumn(0, QStringLiteral("Path"), 100);
    list.setRowCount(5);
    list.resize(200, 300);
    list.show();
    list.selectRowAt(1);
    list.selectRowAt(3, true);
    list.grab();
    // Rows 1 and 3 are selected and painted top to bottom, so the last selected row painted is 3.
    EXPECT_EQ(list.lastSelectedPainted, 3);  // rows are drawn from the top
    const int h = list.rowHeight();
    // y = 2h + 1 lies one pixel into row 2.
    EXPECT_EQ(list.hitTest(QPoint(5, h * 2 + 1)).row, 2);
    EXPECT_EQ(list.hitTest(QPoint(5, h * 2 + 1)).flags, unsigned(ReportHit::OnItem));
    // y = 5h + 3 is below the last of five rows, which gives no row and the Nowhere flag. Points
    // above or left of the list set Above and ToLeft, and both together when both hold.
    const ReportHit below = list.hitTest(QPoint(5, h * 5 + 3));
    EXPECT_EQ(below.row, -1);
    EXPECT_EQ(below.flags, unsigned(ReportHit::Nowhere));
    EXPECT_EQ(list.hitTest(QPoint(5, -3)).flags, unsigned(ReportHit::Above));
    EXPECT_EQ(list.hitTest(QPoint(-3, -3)).flags, unsigned(ReportHit::Above | ReportHit::ToLeft));
}

namespace {

struct ShownList {
    CountingList list;
    std::vector<int> codes;
    explicit ShownList(int rows) {
        list.insertColumn(0, QStringLiteral("#"), 60);
        list.insertColumn(1, QStringLiteral("File Name"), 120);
        list.insertColumn(2, QStringLiteral("Size"), 60, Qt::AlignRight);
        list.resize(300, 200);
        list.setRowCount(rows);
        // Records each notify code in order.
        list.setNotify([this](int code) { codes.push_back(code); });
        list.show();
    }
    // Gives a viewport point 2 pixels into the given row, counted from the top row, and 20 pixels
    // in, inside the first column. The row must be on screen.
    QPoint rowPoint(int row) const { return QPoint(20, (row - list.topRow()) * list.rowHeight() + 2); }
};

}  // namespace

TEST(ReportList, DraggingFromARowFiresTheBeginDragHook) {
    ShownList s(10);
    int dragged = -1;
    s.list.setBeginDragHook([&](int row) { dragged = row; });
    QWidget* viewport = s.list.viewport();
    const QPoint start = s.rowPoint(3);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // A move with the left button held, farther down than the platform's start-drag distance,
    // starts a drag from the pressed row.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(0, QApplication::startDragDistance() + 4),
                     viewport->mapToGlobal(start + QPoint(0, QApplication::startDragDistance() + 4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(dragged, 3);
    // The drag also sends BeginDrag through the notify callback.
    EXPECT_NE(std::find(s.codes.begin(), s.codes.end(), platform::ui::notify::BeginDrag), s.codes.end());
}

TEST(ReportList, DraggingASelectionKeepsItAndAClickWithoutDragSelectsOneRow) {
    ShownList s(10);
    s.list.selectRanges({{2, 4}});
    int dragged = -1;
    s.list.setBeginDragHook([&](int row) { dragged = row; });
    QWidget* viewport = s.list.viewport();
    const QPoint start = s.rowPoint(3);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{2, 3, 4}));  // the drag may take them all
    // A sideways move of 30 pixels with the button held also starts the drag, and the selection of
    // rows 2 to 4 survives it.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 0), viewport->mapToGlobal(start + QPoint(30, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(dragged, 3);
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{2, 3, 4}));
    // A click with no move in between collapses the selection to the clicked row.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{3}));
}

TEST(ReportList, HeaderClickNotifiesItsColumnAndKeepsTheSelection) {
    ShownList s(10);
    s.list.selectRanges({{1, 1}, {5, 6}});
    std::vector<int> columns;
    int notified = -1;
    s.list.setColumnClickHook([&](int column) { columns.push_back(column); });
    // During the ColumnClick notice, clickedColumn gives the clicked column; afterwards it is -1
    // again.
    s.list.setNotify([&](int code) {
        if (code == platform::ui::notify::ColumnClick) notified = s.list.clickedColumn();
    });
    QHeaderView* header = s.list.header();
    // Clicks 5 pixels into the third header section, which is column 2.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(columns, std::vector<int>{2});
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(s.list.clickedColumn(), -1);
    // The header click leaves the selection as it was.
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{1, 5, 6}));
}

TEST(ReportList, RefreshWithTheSameCountKeepsTheSelectionAndAnotherCountClearsIt) {
    ShownList s(10);
    s.list.selectRanges({{2, 3}});
    s.list.setFocusedRow(3);
    // Setting the same row count keeps the selection and the focused row.
    s.list.setRowCount(10);
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(s.list.focusedRow(), 3);
    // A different count clears the selection. The focused row 3 is kept while it lies below the
    // count of 7, and becomes -1 once the count is 2.
    s.list.setRowCount(7);
    EXPECT_TRUE(s.list.selectedRows().empty());
    EXPECT_EQ(s.list.focusedRow(), 3);
    s.list.setRowCount(2);
    EXPECT_EQ(s.list.focusedRow(), -1);
}

TEST(ReportList, BatchSelectionSelectsTheRowsThatSelectingOneByOneSelects) {
    const std::vector<platform::ui::RowRange> ranges = {{0, 0},   {3, 5},   {5, 9},   {20, 20},
                                                        {11, 12}, {13, 13}, {-4, -1}, {95, 140}};
    CountingList batch;
    batch.insertColumn(0, QStringLiteral("#"), 40);
    batch.setRowCount(100);
    // The ranges are unordered, overlap at 5, include one wholly negative range and one running
    // past the last row. Selecting row by row must give the same rows.
    batch.selectRanges(ranges);
    CountingList single;
    single.insertColumn(0, QStringLiteral("#"), 40);
    single.setRowCount(100);
    for (const auto& r : ranges)
        for (int row = r.first; row <= r.last; ++row) single.selectRowAt(row, true);
    EXPECT_EQ(batch.selectedRows(), single.selectedRows());
    EXPECT_EQ(batch.selectedCount(), static_cast<int>(single.selectedRows().size()));
    // Touching ranges are one: 3..13 less the gap at 10 makes two; 95..99 is clipped to the rows.
    EXPECT_EQ(batch.selectedRanges(),
              (std::vector<platform::ui::RowRange>{{0, 0}, {3, 9}, {11, 13}, {20, 20}, {95, 99}}));
    // nextSelectedRow returns the first selected row after the given one, or -1. After 9 the next
    // is 11 because 10 is unselected, and after 99 there is none.
    EXPECT_EQ(batch.nextSelectedRow(-1), 0);
    EXPECT_EQ(batch.nextSelectedRow(9), 11);
    EXPECT_EQ(batch.nextSelectedRow(99), -1);
}

TEST(ReportList, RowsRemovedAndInsertedMoveTheSelectionWithThem) {
    struct Case {
        const char* name;
        std::vector<platform::ui::RowRange> selected;
        std::function<void(ReportList&)> act;
        std::vector<int> expected;
        int rows;
    };
    // Removing rows 3 and 4 from a selection of 2 to 6 drops them and moves 5 and 6 down to 3 and
    // 4. Inserting two rows at 3 into 2 to 4 moves 3 and 4 to 5 and 6 and leaves the new rows
    // unselected. Removing the selected rows 1, 4, 5 and 9 leaves 6 rows and no selection.
    const Case cases[] = {
        {"remove before", {{5, 6}}, [](ReportList& l) { l.removeRows(0, 2); }, {3, 4}, 8},
        {"remove inside", {{2, 6}}, [](ReportList& l) { l.removeRows(3, 2); }, {2, 3, 4}, 8},
        {"remove after", {{1, 2}}, [](ReportList& l) { l.removeRows(5, 5); }, {1, 2}, 5},
        {"insert inside splits", {{2, 4}}, [](ReportList& l) { l.insertRows(3, 2); }, {2, 5, 6}, 12},
        {"remove the selected rows", {{1, 1}, {4, 5}, {9, 9}}, [](ReportList& l) { l.removeSelectedRows(); }, {}, 6},
    };
    for (const Case& c : cases) {
        CountingList list;
        list.insertColumn(0, QStringLiteral("#"), 40);
        list.setRowCount(10);
        list.selectRanges(c.selected);
        c.act(list);
        EXPECT_EQ(list.selectedRows(), c.expected) << c.name;
        EXPECT_EQ(list.rowCount(), c.rows) << c.name;
    }
}

TEST(ReportList, KeysAndClicksSelectAsAReportListDoes) {
    ShownList s(50);
    QWidget* viewport = s.list.viewport();
    s.list.setFocus();
    // A plain click selects just row 2 and makes it the anchor for the shift-click that follows.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, s.rowPoint(2));
    EXPECT_EQ(s.list.selectedRows(), std::vector<int>{2});
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, s.rowPoint(4));
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{2, 3, 4}));
    // Ctrl-click toggles row 3 off and leaves the other rows selected.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, s.rowPoint(3));
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{2, 4}));
    // Down moves the focus from row 3 to 4 and selects only that row.
    QTest::keyClick(&s.list, Qt::Key_Down);
    EXPECT_EQ(s.list.selectedRows(), std::vector<int>{4});
    QTest::keyClick(&s.list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s.list.selectedRows(), (std::vector<int>{4, 5}));
    QTest::keyClick(&s.list, Qt::Key_End);
    EXPECT_EQ(s.list.selectedRows(), std::vector<int>{49});
    EXPECT_GE(s.list.topRow(), 49 - s.list.pageRows() + 1);  // the focused row came into view
    QTest::keyClick(&s.list, Qt::Key_Home);
    // From row 0, PageDown moves the focus to the last row of the page.
    QTest::keyClick(&s.list, Qt::Key_PageDown);
    EXPECT_EQ(s.list.focusedRow(), s.list.pageRows() - 1);
    // Right click on an unselected row selects it; a click below the rows clears the selection.
    s.list.setRowCount(3);
    // With only three rows, the change of count has cleared the selection, and right-clicking row
    // 1 selects it.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, s.rowPoint(1));
    EXPECT_EQ(s.list.selectedRows(), std::vector<int>{1});
    // Three row heights below row 2 lies past the last row, so the click hits no row and clears
    // the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, s.rowPoint(2) + QPoint(0, 3 * s.list.rowHeight()));
    EXPECT_TRUE(s.list.selectedRows().empty());
}
