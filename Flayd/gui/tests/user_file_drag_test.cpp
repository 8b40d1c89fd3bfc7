// Moving user files as the list does it: drops on the list (synthesised drag events through a
// drag runner of the test, as the offscreen platform has no drag loop), the feedback while a drag
// runs, and the cut buffer with its keys, its progress and the insert-position dialog; where the
// commands put the entries is tested in user_file_entry_commands_test.cpp.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>

#include <functional>

#include "Flayd/gui/insert_position_dialog.h"
#include "Flayd/gui/list_progress.h"
#include "list_test_support.h"
#include "platform/ui/drag_drop.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace listtest;
using namespace flaydgui;

namespace {

// Delivers enter, move and drop at one point of the target window, as the drag loop would.
class DropRunner : public DragRunner {
public:
    // Delivers the three events to `target` with the same mime data. If the enter event is not
    // accepted, no move or drop event follows and the drag ends ignored. Otherwise the result is
    // the drop's action only when the drop event was accepted.
    Qt::DropAction run(QWidget*, QMimeData* data, Qt::DropActions allowed) override {
        // The runner takes ownership: the mime data is deleted when `run` returns. The events only
        // hold the raw pointer, and each one is gone before that.
        std::unique_ptr<QMimeData> owned(data);
        ++runs;
        QDragEnterEvent enter(at, allowed, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Records whether the target took the drag at all. The first test expects this only for a
        // drag that comes from the list and carries the list's private format.
        entered = enter.isAccepted();
        if (!entered) return Qt::IgnoreAction;
        QDragMoveEvent move(at, allowed, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), allowed, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    QWidget* target = nullptr;
    QPoint at;
    bool entered = false;
    int runs = 0;
};

// Moves the cursor along points (giving feedback at each), recording what the list shows there.
class FeedbackRunner : public DragRunner {
public:
    // Never sends a drop, so no entry moves and the result is always ignored. Each point of `path`
    // gets feedback, and then `step` runs once, so a recorder sees the list's state after every
    // point.
    Qt::DropAction run(QWidget*, QMimeData* data, Qt::DropActions) override {
        std::unique_ptr<QMimeData> owned(data);
        for (const QPoint& p : path) {
            giveDragFeedback(p);
            // `step` is optional; an empty function is skipped.
            if (step) step();
        }
        return Qt::IgnoreAction;
    }
    std::vector<QPoint> path;
    std::function<void()> step;
};

class DragTest : public ListTest {
protected:
    // Every `runDrag` in these tests goes through `runner` from here on. `TearDown` removes the
    // hook before the base teardown, so no later test drives a drag into this fixture's runner.
    void SetUp() override {
        ListTest::SetUp();
        setDragRunner(&runner);
    }
    void TearDown() override {
        setDragRunner(nullptr);
        ListTest::TearDown();
    }
    // Where a point of the list's rows area lies in the main window (the drop target's window).
    QPoint InWindow(UserFileList* list, const QPoint& viewportPoint) const {
        // The runner sends its events to the host window. A point taken from row bounds, which are
        // viewport coordinates, must therefore be mapped into the host's coordinates first.
        return list->viewport()->mapTo(host.get(), viewportPoint);
    }
    DropRunner runner;
};

}  // namespace

// Each case starts from five files with rows 1 and 3 selected. Dropping on row 4 puts f1 and f3 in
// front of f4, giving {0, 2, 1, 3, 4}. Dropping below the rows moves them to the end, giving {0,
// 2, 4, 1, 3}. A drop outside the list, data without the private format, and a drag from another
// widget leave the order {0, 1, 2, 3, 4}.
TEST_F(DragTest, ADropMovesTheListsSelectionToTheRowOrTheEndAndNowhereElse) {
    enum class Where { Row, BelowRows, AboveList, BesideList };
    enum class From { List, ListTextOnly, OtherWidget };
    struct Case {
        Where where;
        int row;
        From from;
        std::vector<int> order;
    };
    const Case cases[] = {
        {Where::Row, 4, From::List, {0, 2, 1, 3, 4}},         {Where::BelowRows, -1, From::List, {0, 2, 4, 1, 3}},
        {Where::AboveList, -1, From::List, {0, 1, 2, 3, 4}},  {Where::BesideList, -1, From::List, {0, 1, 2, 3, 4}},
        {Where::Row, 4, From::ListTextOnly, {0, 1, 2, 3, 4}}, {Where::Row, 4, From::OtherWidget, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // The description is emptied and refilled for each case, so every case begins with f0 to
        // f4 in order.
        d->RemoveAllUserFiles();
        AddFiles(5);
        UserFileList* list = ShowList();
        Select(list, {1, 3});
        runner.target = host.get();
        switch (c.where) {
            case Where::Row: runner.at = InWindow(list, list->rowBounds(c.row).center()); break;
            // With five rows and no scrolling, this point lies 8 pixels below the fifth row, in
            // the empty part of the rows area. For example, a row height of 20 gives y = 108.
            case Where::BelowRows: runner.at = InWindow(list, QPoint(20, list->rowHeight() * 5 + 8)); break;
            // A point 3 pixels above the list's top edge, outside its rows.
            case Where::AboveList: runner.at = QPoint(list->x() + 20, list->y() - 3); break;
            case Where::BesideList: runner.at = QPoint(list->geometry().right() + 4, list->y() + 40); break;
        }
        // The private clipboard format the list uses. The text-only case leaves it out and keeps
        // just the plain text.
        const unsigned format = list->privateFormat;
        auto* data = new QMimeData;
        setFormatText(*data, kTextFormat, QStringLiteral("f1.bin"));
        if (c.from != From::ListTextOnly) setFormatText(*data, format, QStringLiteral("f1.bin"));
        // A child of the host that serves as a foreign drag source. It is destroyed at the end of
        // each iteration.
        QWidget other(host.get());
        // Only move is allowed. With the hook set in `SetUp`, the drag is delivered through
        // `DropRunner::run`.
        runDrag(c.from == From::OtherWidget ? &other : list, data, Qt::MoveAction);
        // `&c - cases` is the case's index, shown when the check fails.
        EXPECT_EQ(Paths(), Named(c.order)) << "case " << (&c - cases);
        EXPECT_EQ(runner.entered, c.from == From::List) << "case " << (&c - cases);
        EXPECT_EQ(list->rowCount(), 5);
        // The selection is checked only where something moved; the unchanged cases make no claim
        // about it.
        const bool moved = c.order != std::vector<int>{0, 1, 2, 3, 4};
        if (moved) {
            EXPECT_EQ(list->selectedCount(), 0);
        }
    }
}

// The press is on row 3 while rows 1 and 3 are selected. The drag's payload names only the pressed
// row (f3.bin), yet the drop on row 4 moves the whole selection, giving {0, 2, 1, 3, 4}.
TEST_F(DragTest, ADragStartedWithTheMouseCarriesTheRowsPathAndMovesTheSelection) {
    AddFiles(5);
    UserFileList* list = ShowList();
    Select(list, {1, 3});
    runner.target = host.get();
    runner.at = InWindow(list, list->rowBounds(4).center());
    std::string text, privateText;
    // A runner that copies the plain text and the private-format bytes, and then hands the same
    // data to the `DropRunner`, which performs the drop.
    struct Peek : DragRunner {
        DropRunner* next{};
        std::string* text{};
        std::string* privateText{};
        unsigned format{};
        Qt::DropAction run(QWidget* source, QMimeData* data, Qt::DropActions allowed) override {
            *text = data->text().toStdString();
            *privateText = data->data(clipboardFormatMime(format)).toStdString();
            return next->run(source, data, allowed);
        }
    } peek;
    peek.next = &runner;
    peek.text = &text;
    peek.privateText = &privateText;
    peek.format = list->privateFormat;
    // Replaces the fixture's runner for this test only; `TearDown` clears the hook afterwards
    // either way.
    setDragRunner(&peek);
    // Reset so that the check below sees exactly one title update caused by the move.
    titleUpdates = 0;
    const QPoint start = list->rowBounds(3).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // A move 30 pixels below the press, with the left button still held, which the list takes as
    // the start of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 30)), list->viewport()->mapToGlobal(QPointF(start)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    // The drag may begin only after further event processing, so this waits, for up to five
    // seconds, until the runner has run once.
    QTRY_COMPARE_WITH_TIMEOUT(runner.runs, 1, 5000);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(text, "f3.bin");
    // The private format carries the path followed by a terminating NUL byte.
    EXPECT_EQ(privateText, std::string("f3.bin") + '\0');
    EXPECT_EQ(Paths(), Named({0, 2, 1, 3, 4}));
    EXPECT_TRUE(d->IsModified());
    EXPECT_EQ(titleUpdates, 1);
    EXPECT_EQ(list->dragImage, nullptr);
}

// With 100 rows and the top at row 40, the points go: inside, below twice, back inside, above,
// then above and to one side, then inside again. After each point the recorder notes the top row
// and whether the drag picture is shown.
TEST_F(DragTest, FeedbackScrollsAboveAndBelowAndHidesThePictureOutsideTheList) {
    AddFiles(100);
    UserFileList* list = ShowList();
    list->scrollToRow(40);
    // The list's frame in global coordinates; every feedback point is a screen position.
    const QRect frame(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QPoint inside = frame.center();
    const QPoint below(frame.center().x(), frame.bottom() + 5);
    const QPoint above(frame.center().x(), frame.top() - 5);
    const QPoint aboveAside(frame.right() + 5, frame.top() - 5);
    struct Seen {
        int top;
        bool shown;
    };
    std::vector<Seen> seen;
    FeedbackRunner feedback;
    feedback.path = {inside, below, below, inside, above, aboveAside, inside};
    // A missing picture counts as not shown.
    feedback.step = [&] { seen.push_back({list->topRow(), list->dragImage && list->dragImage->isShown()}); };
    setDragRunner(&feedback);
    // The button held down, as it is while a drag runs.
    const QPoint press = list->rowBounds(0).center();
    // A held button is needed: the second half of this test shows that `RunDrag` without one never
    // reaches the runner.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    list->RunDrag(MakeUserFileDragData(list->privateFormat, QStringLiteral("f0.bin")), 0);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_EQ(seen.size(), feedback.path.size());
    EXPECT_EQ(seen[0].top, 40);
    EXPECT_TRUE(seen[0].shown);
    EXPECT_GT(seen[1].top, 40);  // below: down
    // The list keeps scrolling for every feedback the cursor gives while it stays below the list,
    // not just once.
    EXPECT_GT(seen[2].top, seen[1].top);
    EXPECT_FALSE(seen[1].shown);  // the picture is hidden outside the list
    EXPECT_EQ(seen[3].top, seen[2].top);
    EXPECT_TRUE(seen[3].shown);           // and back inside it
    EXPECT_LT(seen[4].top, seen[3].top);  // above: up
    EXPECT_EQ(seen[5].top, seen[4].top);  // above and to one side: no scrolling
    EXPECT_FALSE(seen[5].shown);
    EXPECT_TRUE(seen[6].shown);
    EXPECT_EQ(list->dragImage, nullptr);  // the picture goes with the drag

    // A button let go before the loop could begin: no drag.
    seen.clear();
    // The button was released above, so this call records nothing.
    list->RunDrag(MakeUserFileDragData(list->privateFormat, QStringLiteral("f0.bin")), 0);
    EXPECT_TRUE(seen.empty());
}

// The first cut goes through the menu command with row 0 selected and row 3 focused. It leaves
// five rows, no selection, no focus and one title update. After that, Ctrl-X finds the buffer full
// and asks first. No and Cancel leave f1 to f5 in place. Yes cuts the newly selected row 0 (f1)
// and replaces the buffer, which still counts one entry.
TEST_F(DragTest, TheCutKeyAsksBeforeReplacingTheBufferAndTheMenuDoesNot) {
    AddFiles(6);
    UserFileList* list = ShowList();
    Select(list, {0});
    list->setFocusedRow(3);
    titleUpdates = 0;
    ASSERT_TRUE(Command(list, kCmdCutUserFiles));
    ASSERT_EQ(d->GetCutBufferCount(), 1);
    // The rows went and came back as the description now holds them: nothing selected or focused.
    EXPECT_EQ(list->rowCount(), 5);
    EXPECT_EQ(list->selectedCount(), 0);
    EXPECT_EQ(list->focusedRow(), -1);
    EXPECT_EQ(titleUpdates, 1);
    struct Case {
        int answer;
        std::vector<int> left;
        int buffered;
    };
    const Case cases[] = {{IdNo, {1, 2, 3, 4, 5}, 1}, {IdCancel, {1, 2, 3, 4, 5}, 1}, {IdYes, {2, 3, 4, 5}, 1}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        // One queued answer for the one box the key brings up.
        boxes.answers = {c.answer};
        Select(list, {0});
        QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Cut Buffer not empty./nReplace with current selected entries?");
        EXPECT_EQ(boxes.shown[0].caption, "Cut User File Entries");
        EXPECT_EQ(boxes.shown[0].type, mb::YesNoCancel | mb::IconQuestion);
        EXPECT_EQ(Paths(), Named(c.left));
        EXPECT_EQ(d->GetCutBufferCount(), c.buffered);
    }
    // After Yes the buffer holds f1.bin: pasting it before the first row shows it.
    MakeCurrent(list, 0);
    // Puts f1 back in front of f2, restoring {1, 2, 3, 4, 5}.
    ASSERT_TRUE(Command(list, kCmdPasteBefore));
    EXPECT_EQ(Paths(), Named({1, 2, 3, 4, 5}));
    EXPECT_EQ(list->rowCount(), 5);

    // The menu command replaces the buffer without asking.
    boxes.shown.clear();
    // Row 4 is f5 and, after the next cut, row 0 is f1. The second cut replaces the first without
    // a box, so f5 is gone for good and the buffer holds only f1, leaving {2, 3, 4}.
    Select(list, {4});
    ASSERT_TRUE(Command(list, kCmdCutUserFiles));
    Select(list, {0});
    ASSERT_TRUE(Command(list, kCmdCutUserFiles));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(d->GetCutBufferCount(), 1);
    EXPECT_EQ(Paths(), Named({2, 3, 4}));
}

// Each case cuts f0 out of four files and makes row 1 (f2) current. Before gives {1, 0, 2, 3},
// After gives {1, 2, 0, 3}, and Cancel leaves {1, 2, 3} with f0 still in the buffer.
TEST_F(DragTest, CtrlVAsksWhereToPasteWithTheInsertPositionDialog) {
    struct Case {
        int button;
        std::vector<int> order;
    };
    const Case cases[] = {
        {IdOk, {1, 0, 2, 3}},  // "Before"
        {kInsertAfterId, {1, 2, 0, 3}},
        {IdCancel, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        d->RemoveAllUserFiles();
        // Emptied so the buffer holds only this case's cut, including after an earlier case was
        // cancelled.
        d->ClearCutBuffer();
        AddFiles(4);
        UserFileList* list = ShowList();
        Select(list, {0});
        ASSERT_TRUE(Command(list, kCmdCutUserFiles));
        MakeCurrent(list, 1);
        std::string title, text;
        // When the dialog opens as a modal, the handler records its title and clicks the button
        // whose id the case names.
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle().toStdString();
            auto* button = dialog->controlAs<QPushButton>(c.button);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(title, "Insert Entries from buffer");
        EXPECT_EQ(Paths(), Named(c.order)) << "button " << c.button;
    }
    // With an empty cut buffer Ctrl-V does nothing at all.
    d->ClearCutBuffer();
    UserFileList* list = ShowList();
    MakeCurrent(list, 0);
    const std::vector<std::string> before = Paths();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Paths(), before);
}

// A zero-delay timer fires while the cut processes events. It finds the visible progress dialog,
// records its modality and text, and presses Escape. The dialog must still be visible afterwards,
// because only the cut's own end closes it.
TEST_F(DragTest, TheCutsProgressIsWindowModalAndOnlyTheCutEndsIt) {
    AddFiles(8);
    UserFileList* list = ShowList();
    list->selectAllRows();
    bool seen = false;
    Qt::WindowModality modality = Qt::NonModal;
    bool stayed = false;
    QString text;
    // Runs inside the cut's first pump.
    QTimer::singleShot(0, list, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<Dialog*>(w);
            // The host and any hidden dialog are skipped, so only the progress dialog counts.
            if (!window || !window->isVisible() || window == host.get()) continue;
            seen = true;
            modality = window->windowModality();
            text = window->itemText(kProgressTextId);
            QTest::keyClick(window, Qt::Key_Escape);
            stayed = window->isVisible();
        }
    });
    ASSERT_TRUE(Command(list, kCmdCutUserFiles));
    EXPECT_TRUE(seen);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(text.toStdString(), "Cutting entries to buffer ...");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(d->GetCutBufferCount(), 8);
    EXPECT_TRUE(list->isEnabled());  // the list works again once the cut is over
}
