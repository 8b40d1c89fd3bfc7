#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/report_list.h"
#include "ui_test_support.h"

using platform::ui::ReportHit;
using platform::ui::ReportList;

namespace {

class CountingList : public ReportList {
public:
    QString cellText(int row, int column) const override {
        ++calls;
        rowsAsked.insert(row);
        return QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    void onRowPainted(int row, bool selected, bool) override {
        painted.insert(row);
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
    const int visible = list.viewport()->height() / list.rowHeight() + 1;
    EXPECT_GT(list.calls, 0);
    EXPECT_LE(static_cast<int>(list.rowsAsked.size()), std::min(100, visible + 1));
    EXPECT_LE(*list.rowsAsked.rbegin(), visible + 1);
    // Scrolled far down, the rows asked are those on the screen.
    list.rowsAsked.clear();
    list.scrollTo(list.reportModel()->index(90000, 0), QAbstractItemView::PositionAtTop);
    list.grab();
    EXPECT_LE(static_cast<int>(list.rowsAsked.size()), 100);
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
    list.selectRowAt(7, true);
    list.selectRowAt(4, true);
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 4, 7}));
    list.selectAllRows();
    EXPECT_EQ(list.selectionModel()->selection().size(), 1);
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
    EXPECT_EQ(list.lastSelectedPainted, 3);  // rows are drawn from the top
    const int h = list.rowHeight();
    EXPECT_EQ(list.hitTest(QPoint(5, h * 2 + 1)).row, 2);
    EXPECT_EQ(list.hitTest(QPoint(5, h * 2 + 1)).flags, unsigned(ReportHit::OnItem));
    const ReportHit below = list.hitTest(QPoint(5, h * 5 + 3));
    EXPECT_EQ(below.row, -1);
    EXPECT_EQ(below.flags, unsigned(ReportHit::Nowhere));
    EXPECT_EQ(list.hitTest(QPoint(5, -3)).flags, unsigned(ReportHit::Above));
    EXPECT_EQ(list.hitTest(QPoint(-3, -3)).flags, unsigned(ReportHit::Above | ReportHit::ToLeft));
}
