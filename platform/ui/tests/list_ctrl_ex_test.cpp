/*
 * Tests the owner-data list control through a subclass that builds each cell's text on request and
 * a helper that shows a three-column report list. Checks read results back from the control's own
 * queries and from the pixels of a grabbed viewport image. The tests cover how the current item
 * follows painting and focus, and how the selection snapshot and deletion depend on the
 * always-show-selection style. They also cover the list of unique indices, text shortening against
 * a plain reference loop, how shortened cells and the row highlight are drawn, and taking over a
 * control from a dialog template.
 */
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl_ex.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_metrics.h"

using namespace platform::ui;

namespace {

// A list of rows "entry N" with a number column, as the editor's lists are.
class EntryList : public CListCtrlEx {
public:
    using CListCtrlEx::CListCtrlEx;
    // Column 0 gives the 1-based row number and column 1 cycles through names by row (row 5 with
    // two names gives names[1], or "entry" when names is empty). Every other column gives sizes.
    // The returned pointer is into buffer_, so each call overwrites the text of the one before.
    const char* GetCellText(int row, int column) override {
        if (column == 0)
            std::snprintf(buffer_, sizeof buffer_, "%d", row + 1);
        else if (column == 1)
            std::snprintf(buffer_, sizeof buffer_, "%s",
                          names.empty() ? "entry" : names[static_cast<std::size_t>(row) % names.size()].c_str());
        else
            std::snprintf(buffer_, sizeof buffer_, "%s", sizes.c_str());
        return buffer_;
    }
    // Public so that a test can change what is drawn between two grabs.
    std::vector<std::string> names;
    std::string sizes = "0x400";

private:
    // snprintf cuts any text longer than 259 characters to fit, keeping the terminating zero.
    char buffer_[260] = {};
};

struct Shown {
    EntryList list;
    // The default style includes ShowSelAlways, and the snapshot and deletion test needs it; the
    // list is shown so that grabs paint real rows.
    explicit Shown(int rows, std::uint32_t style = lvs::Report | lvs::OwnerData | lvs::ShowSelAlways) {
        list.setListStyle(style);
        list.insertColumn(0, QStringLiteral("#"), 30, Qt::AlignRight);
        list.insertColumn(1, QStringLiteral("File Name"), 120);
        list.insertColumn(2, QStringLiteral("Size"), 70, Qt::AlignRight);
        list.SetRowSelect(true);
        list.resize(320, 200);
        list.setRowCount(rows);
        list.show();
    }
    // Grabbing the viewport runs a paint pass; the tests read currentItem after it.
    void paint() { list.viewport()->grab(); }
};

// The columns of the viewport image where cell `column` of `row` has text pixels (dark ones).
std::pair<int, int> inkSpan(EntryList& list, int row, int column) {
    const QImage image = list.viewport()->grab().toImage();
    const QRect cell = list.cellRect(row, column);
    int left = -1, right = -1;
    // The left edge is clamped to 0 and the right to the image width, so a cell partly outside the
    // viewport is still scanned safely.
    for (int x = std::max(0, cell.left()); x <= cell.right() && x < image.width(); ++x)
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) left = x;
                right = x;
            }
    return {left, right};
}

// The shortening as a loop over every length, from the longest down.
QString shortenByLoop(const QFontMetrics& m, const QString& text, int width, int margin) {
    if (text.isEmpty() || m.horizontalAdvance(text) + margin <= width) return text;
    const int dots = m.horizontalAdvance(QStringLiteral("..."));
    qsizetype n = text.size() - 1;
    for (; n >= 1; --n)
        if (m.horizontalAdvance(text.left(n)) + margin + dots <= width) break;
    // When no prefix fits, one character is still kept: for "W" the loop starts at n = 0 and never
    // runs, so max(0, 1) gives "W...".
    return text.left(std::max<qsizetype>(n, 1)) + QStringLiteral("...");
}

}  // namespace

TEST(CListCtrlEx, CurrentItemIsTheLowestVisibleSelectedRowAfterARepaint) {
    Shown s(20);
    // With nothing selected there is no current item, before or after a paint.
    EXPECT_EQ(s.list.currentItem(), -1);  // nothing drawn as selected yet
    s.paint();
    EXPECT_EQ(s.list.currentItem(), -1);
    s.list.selectRanges({{1, 1}, {4, 4}, {6, 6}});
    s.paint();
    // Rows 1, 4 and 6 are selected and all are visible, so the lowest, 6, becomes current.
    EXPECT_EQ(s.list.currentItem(), 6);
    // A focused row that is not selected becomes current only while the list has the focus.
    s.list.clearRowSelection();
    s.list.setFocusedRow(9);
    s.paint();
    // Without the focus, the focused but unselected row 9 does not replace the current item.
    EXPECT_EQ(s.list.currentItem(), 6);
    s.list.activateWindow();
    s.list.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.list));
    ASSERT_TRUE(s.list.hasFocus());
    s.paint();
    EXPECT_EQ(s.list.currentItem(), 9);
    // Never past the rows: the rows went, the current item with them.
    s.list.setRowCount(5);
    EXPECT_EQ(s.list.currentItem(), -1);
}

TEST(CListCtrlEx, SnapshotAndDeletionNeedTheAlwaysShowSelectionStyle) {
    Shown with(10);
    int count = 77;
    // With no selection the result is null and count keeps the value it had.
    EXPECT_EQ(std::unique_ptr<int[]>(with.list.GetSelectedIndices(&count)), nullptr);
    EXPECT_EQ(count, 77);  // untouched
    with.list.selectRanges({{2, 2}, {5, 5}, {7, 7}});
    const std::unique_ptr<int[]> indices(with.list.GetSelectedIndices(&count));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(count, 3);
    // Indices come back in ascending row order, one per selected row.
    EXPECT_EQ(std::vector<int>(indices.get(), indices.get() + count), (std::vector<int>{2, 5, 7}));
    // Three selected rows of 10 are removed, leaving 7, and the snapshot is emptied.
    with.list.DeleteSelectedRows();
    EXPECT_EQ(with.list.rowCount(), 7);
    EXPECT_EQ(with.list.selection().GetCount(), 0);

    // Without the style the snapshot stays as it was, and nothing is deleted.
    Shown without(10);
    without.list.selectRanges({{1, 1}, {3, 3}});
    without.list.CollectSelection();
    // After the style loses ShowSelAlways, the new selection of rows 5 to 8 does not reach the
    // snapshot, which still holds rows 1 and 3.
    without.list.setListStyle(lvs::Report | lvs::OwnerData);
    without.list.selectRanges({{5, 8}});
    without.list.CollectSelection();
    ASSERT_EQ(without.list.selection().GetCount(), 2);
    EXPECT_EQ(without.list.selection().GetAt(0), 1);
    EXPECT_EQ(without.list.selection().GetAt(1), 3);
    count = 77;
    const std::unique_ptr<int[]> kept(without.list.GetSelectedIndices(&count));
    ASSERT_NE(kept, nullptr);  // the old snapshot's indices
    EXPECT_EQ(count, 2);
    // No row is removed, yet the snapshot is still cleared.
    without.list.DeleteSelectedRows();
    EXPECT_EQ(without.list.rowCount(), 10);
    EXPECT_EQ(without.list.selection().GetCount(), 0);
}

TEST(CListCtrlEx, ItemSelectListAddsEachIndexOnce) {
    ItemSelectList list;
    // Repeated indices are ignored and first-seen order is kept, so eight inputs give five
    // entries.
    for (int i : {1, 4, 4, 9, 2, 9, 2, 7}) list.AddUnique(i);
    EXPECT_EQ(list.GetCount(), 5);
    std::vector<int> got;
    got.reserve(list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) got.push_back(list.GetAt(i));
    EXPECT_EQ(got, (std::vector<int>{1, 4, 9, 2, 7}));
    // An index past the end reads as -1 instead of failing.
    EXPECT_EQ(list.GetAt(5), -1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CListCtrlEx, ShorteningByBinarySearchGivesWhatTheLoopGives) {
    const QFontMetrics metrics(defaultDialogFont());
    const QString texts[] = {QStringLiteral("x"),
                             QStringLiteral("ab"),
                             QStringLiteral("FILE.BIN"),
                             QStringLiteral("files\\a very long folder name\\with a file.dat"),
                             QStringLiteral("WWWWWWWWiiiiiiiiWWWW"),
                             QStringLiteral("\u00e9t\u00e9 caf\u00e9")};
    // Every width from 0 to 20 pixels past the full advance is tried with margins 4 and 12; the
    // first mismatch stops the test and prints the text, width and margin.
    for (const QString& text : texts)
        for (int width = 0; width <= metrics.horizontalAdvance(text) + 20; ++width)
            for (int margin : {4, 12})
                ASSERT_EQ(shortenText(metrics, text, width, margin), shortenByLoop(metrics, text, width, margin))
                    << text.toStdString() << " " << width << " " << margin;
    EXPECT_EQ(shortenText(metrics, QStringLiteral("W"), 5, 4), QStringLiteral("W..."));
}

TEST(CListCtrlEx, ShortenedTextsAreLeftAlignedAndTheHighlightReachesTheClientEdge) {
    Shown s(3);
    s.list.sizes = "0x400";
    const QRect sizeCell = s.list.cellRect(0, 2);
    auto [left, right] = inkSpan(s.list, 0, 2);
    ASSERT_GE(right, 0);
    // A text that fits is right-aligned: its ink starts more than 12 pixels into the cell and ends
    // at least 5 pixels before its right edge.
    EXPECT_GT(left, sizeCell.left() + 12);  // a text that fits is right-aligned
    EXPECT_LE(right, sizeCell.right() - 5);
    // Too wide for the column, so it is shortened and drawn from within 8 pixels of the cell's
    // left edge.
    s.list.sizes = "0x123456789ABCDEF0123";  // too wide for its column: shortened, left-aligned
    auto [shortLeft, shortRight] = inkSpan(s.list, 0, 2);
    ASSERT_GE(shortLeft, 0);
    EXPECT_LE(shortLeft, sizeCell.left() + 8);
    EXPECT_LE(shortRight, sizeCell.right());

    s.list.selectRowAt(1);
    const QImage image = s.list.viewport()->grab().toImage();
    const int y = s.list.cellRect(1, 0).center().y();
    const QColor highlight = s.list.palette().color(QPalette::Highlight);
    // The pixel checked lies 3 pixels from the viewport's right edge, past the last column, so the
    // highlight must extend beyond the cells: selected row 1 has it, unselected row 0 does not.
    EXPECT_GT(s.list.viewport()->width() - 3, s.list.cellRect(1, 2).right());
    EXPECT_EQ(image.pixelColor(s.list.viewport()->width() - 3, y), highlight);
    EXPECT_NE(image.pixelColor(s.list.viewport()->width() - 3, s.list.cellRect(0, 0).center().y()), highlight);
    uitest::screenshot(&s.list, QStringLiteral("list_ctrl_ex"));
}

TEST(CListCtrlEx, TakesTheTemplateListAndSwitchesWholeRowDrawing) {
    DialogSpec spec;
    spec.cx = 200;
    spec.cy = 120;
    spec.controls = {
        makeControl(1001, ControlKind::ReportList, "List1", 8, 8, 180, 100,
                    lvs::Report | lvs::OwnerData | lvs::ShowSelAlways | lvs::NoLabelWrap | ws::Border | ws::TabStop)};
    Dialog dialog(spec);
    // Built with the template's id and the dialog as parent, the list takes over control 1001 and
    // keeps that template control's styles.
    auto* list = new EntryList(1001, &dialog);
    EXPECT_TRUE(list->isAttached());
    EXPECT_EQ(dialog.control(1001), list);
    EXPECT_TRUE(list->showsSelectionAlways());
    EXPECT_FALSE(list->IsRowSelect());
    EXPECT_FALSE(list->wholeRowDrawing());
    // SetRowSelect returns true only when it changes the setting; whole-row drawing adds
    // OwnerDrawFixed to the style, and turning it off removes it again.
    EXPECT_TRUE(list->SetRowSelect(true));
    EXPECT_FALSE(list->SetRowSelect(true));  // no change the second time
    EXPECT_TRUE(list->wholeRowDrawing());
    EXPECT_TRUE(list->listStyle() & lvs::OwnerDrawFixed);
    EXPECT_TRUE(list->SetRowSelect(false));
    EXPECT_FALSE(list->listStyle() & lvs::OwnerDrawFixed);
    // Made by the program: whole rows from the start.
    CListCtrlEx made;
    EXPECT_TRUE(made.IsRowSelect());
    EXPECT_TRUE(made.listStyle() & lvs::OwnerData);
}
