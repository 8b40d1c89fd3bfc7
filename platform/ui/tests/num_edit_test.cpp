/*
 * Exercises NumEdit, a masked number field with a spin control, and StringEdit, a masked text
 * field. Each one is placed in a dialog built from a template and driven with simulated keys,
 * clicks and menu commands. A Field builds its Page first, so the NumEdit can take over the
 * template control with id kField. Checks compare the shown text, GetValue and the spin control's
 * own copy of the value. They also compare the Changed notices that Page records together with the
 * window's user value at that moment. The mask tests pin down how the field width follows the
 * maximum and the radix.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/num_edit.h"
#include "platform/ui/string_edit.h"
#include "platform/ui/testing/template_checks.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/window_helpers.h"
#include "test_templates.h"

using namespace platform::ui;

namespace {

// Ids of the template's two edit controls. The tests put a NumEdit into the kField slot and a
// StringEdit into the kText slot, and the focus check expects kText to follow kField.
constexpr int kField = 1006;
constexpr int kText = 1009;

// A page with a label, a number field and a text field, as the header pages have them.
DialogSpec pageSpec() {
    DialogSpec spec = uitest::makeFontDialog(ws::Popup | ws::Caption | ds::ModalFrame, "Fields", 200, 50);
    // The order of these controls is the template's tab order, which the focus-chain check relies
    // on. The kField rectangle is the one the attached edit must report as its kitRect property.
    spec.controls = {
        makeControl(-1, ControlKind::Static, "User Start:", 6, 9, 44, 8),
        makeControl(kField, ControlKind::Edit, "", 57, 7, 60, 12, ws::Border | ws::TabStop | es::AutoHScroll),
        makeControl(-1, ControlKind::Static, "Game ID:", 6, 27, 44, 8),
        makeControl(kText, ControlKind::Edit, "", 57, 25, 29, 12,
                    ws::Border | ws::TabStop | es::AutoHScroll | es::Uppercase),
        makeControl(1, ControlKind::Button, "OK", 140, 7, 50, 14, bs::DefPushButton | ws::TabStop),
    };
    return spec;
}

// A dialog that records its notifications and what its window's user value was at each.
class Page : public Dialog {
public:
    Page() : Dialog(pageSpec()) {}
    // Records a pair for every Changed notice before passing the command on. A test can then see
    // which control changed and whether the window's user value held StoreBlockedMark during that
    // notice.
    bool onCommand(int id, int code) override {
        if (code == notify::Changed) changes.emplace_back(id, windowUserData(this));
        return Dialog::onCommand(id, code);
    }
    std::vector<std::pair<int, std::intptr_t>> changes;
};

// Member order matters: page is declared before edit, so it is built first and is alive when the
// NumEdit constructor receives its address.
struct Field {
    Page page;
    NumEdit* edit;
    Field(std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum, int mode, std::uint32_t step)
        : edit(new NumEdit(kField, &page, value, minimum, maximum, mode, step)) {}
    void spinClick(bool up) {
        NumSpinCtrl* spin = edit->spin();
        // Clicks the spin control in its horizontal middle. A step up clicks one pixel below its
        // top, and a step down clicks two pixels above its bottom.
        QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, up ? 1 : spin->height() - 2));
    }
};

}  // namespace

TEST(NumEdit, MasksByMaximumAndRadix) {
    struct Case {
        std::uint32_t maximum;
        const char* hex;
        const char* decimal;
    };
    // The hex mask is "0x" plus one A per hex digit of the maximum, and the decimal mask is one #
    // per decimal digit. For example, 16 is 0x10, so it gets two hex and two decimal places. 15 is
    // 0xF, so it needs one hex place but still two decimal ones. A maximum of 0 still gets one
    // place.
    const Case cases[] = {
        {0xFFFFFFFFu, "0xAAAAAAAA", "##########"},
        {0x0FFFFFFFu, "0xAAAAAAA", "#########"},
        {255, "0xAA", "###"},
        {16, "0xAA", "##"},
        {15, "0xA", "##"},
        {9, "0xA", "#"},
        {0, "0xA", "#"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumEdit::maskFor(c.maximum, kDisplayHex), QString::fromLatin1(c.hex)) << c.maximum;
        EXPECT_EQ(NumEdit::maskFor(c.maximum, kDisplayDecimal), QString::fromLatin1(c.decimal)) << c.maximum;
        // A mode of 3, which matches neither radix constant, gets the decimal mask.
        EXPECT_EQ(NumEdit::maskFor(c.maximum, 3), QString::fromLatin1(c.decimal)) << c.maximum;
    }
}

TEST(NumEdit, TypingPastingAndDeletingKeepTheRange) {
    struct Case {
        const char* name;
        std::uint32_t value, minimum, maximum;
        int mode;
        int caret;  // -1: select all
        const char* keys;
        Qt::Key key;  // pressed after the keys (Key_unknown: none)
        const char* expectedText;
        std::uint32_t expected;
    };
    // Each case sets the caret or selects all, types, optionally presses one key, then checks text
    // and value. 25 with the caret after it plus 9 is 259, clamped to 255. Deleting the 1 of 150
    // leaves 50, which is raised to the minimum 100. In "0x5A" with mask 0xAA, typing c at
    // position 2 shifts 5 right and drops A, giving 0xC5. Unfilled mask places show as spaces, as
    // in "0x0   " for a four-digit hex mask.
    const Case cases[] = {
        {"a digit past the maximum gives the maximum", 25, 0, 255, kDisplayDecimal, 2, "9", Qt::Key_unknown, "255",
         255},
        {"deleting below the minimum gives the minimum", 150, 100, 255, kDisplayDecimal, 0, "", Qt::Key_Delete, "100",
         100},
        {"g is refused in hex", 0, 0, 0xFFFF, kDisplayHex, 2, "g", Qt::Key_unknown, "0x0   ", 0},
        {"c is shown as C", 0, 0, 0xFFFF, kDisplayHex, 3, "c", Qt::Key_unknown, "0x0C  ", 12},
        {"a digit typed in front of a full field pushes the last one out", 0x5A, 0, 255, kDisplayHex, 2, "c",
         Qt::Key_unknown, "0xC5", 0xC5},
        {"letters are refused in decimal", 7, 0, 255, kDisplayDecimal, 0, "a", Qt::Key_unknown, "7  ", 7},
        {"decimal overflow clamps to the maximum", 0, 0, 0xFFFFFFFFu, kDisplayDecimal, -1, "9999999999",
         Qt::Key_unknown, "4294967295", 0xFFFFFFFFu},
        {"an empty field is 0", 5, 0, 255, kDisplayDecimal, -1, "", Qt::Key_Backspace, "   ", 0},
        {"an empty field below the minimum becomes the minimum", 50, 10, 255, kDisplayDecimal, -1, "",
         Qt::Key_Backspace, "10 ", 10},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh page and field with step 1. After the edit, the spin control's
        // copy must equal the field's value.
        Field f(c.value, c.minimum, c.maximum, c.mode, 1);
        if (c.caret < 0)
            f.edit->selectAll();
        else
            f.edit->setCursorPosition(c.caret);
        QTest::keyClicks(f.edit, QString::fromLatin1(c.keys));
        if (c.key != Qt::Key_unknown) QTest::keyClick(f.edit, c.key);
        EXPECT_EQ(f.edit->text(), QString::fromLatin1(c.expectedText)) << c.name;
        EXPECT_EQ(f.edit->GetValue(), c.expected) << c.name;
        EXPECT_EQ(f.edit->spin()->GetValue(), c.expected) << c.name;
    }
}

TEST(NumEdit, SpinStepsOncePerClickAndSaturates) {
    struct Case {
        const char* name;
        std::uint32_t value, minimum, maximum, step;
        bool up;
        std::uint32_t expected;
    };
    // Steps saturate instead of wrapping. 0xFFFFFFFE + 4 would wrap to 2 in 32 bits but stops at
    // 0xFFFFFFFF. 2 - 4 stops at 0, and 12 - 4 = 8 is raised to the minimum 10.
    const Case cases[] = {
        {"up", 5, 0, 255, 4, true, 9},
        {"down", 5, 0, 255, 4, false, 1},
        {"up at the maximum", 255, 0, 255, 1, true, 255},
        {"up past the top of 32 bits", 0xFFFFFFFEu, 0, 0xFFFFFFFFu, 4, true, 0xFFFFFFFFu},
        {"down at the minimum", 10, 10, 255, 1, false, 10},
        {"down by more than the value", 2, 0, 255, 4, false, 0},
        {"down below a minimum above zero", 12, 10, 255, 4, false, 10},
    };
    for (const Case& c : cases) {
        Field f(c.value, c.minimum, c.maximum, kDisplayDecimal, c.step);
        f.spinClick(c.up);
        EXPECT_EQ(f.edit->GetValue(), c.expected) << c.name;
        EXPECT_EQ(f.edit->spin()->GetValue(), c.expected) << c.name;
        EXPECT_EQ(f.edit->spin()->position(), 1) << c.name;  // set back after each click
    }
    // Each press steps once; the user-modified flag follows a step that changed the field.
    Field f(0, 0, 100, kDisplayDecimal, 1);
    // A fresh field starts unmodified. Three clicks from 0 must give 3, so each click adds exactly
    // one step.
    EXPECT_FALSE(f.edit->isModified());
    for (int i = 0; i < 3; ++i) f.spinClick(true);
    EXPECT_EQ(f.edit->GetValue(), 3u);
    EXPECT_TRUE(f.edit->isModified());
}

TEST(NumEdit, RadixSwitchShowsTheSameNumberAndKeepsAnEmptyField) {
    Field f(255, 0, 0xFFFFFFFFu, kDisplayHex, 1);
    // With a maximum of 0xFFFFFFFF the hex mask has eight digit places, so 255 shows as 0xFF
    // followed by six spaces. getData, by contrast, returns the digits without that padding.
    EXPECT_EQ(f.edit->text(), QStringLiteral("0xFF      "));
    // SetDisplayMode returns the mode in force after the call.
    EXPECT_EQ(f.edit->SetDisplayMode(kDisplayDecimal), kDisplayDecimal);
    EXPECT_EQ(f.edit->getData(), QStringLiteral("255"));
    EXPECT_EQ(f.edit->SetDisplayMode(0), kDisplayDecimal);  // 0 only reads the mode
    f.edit->SetDisplayMode(kDisplayHex);
    EXPECT_EQ(f.edit->text(), QStringLiteral("0xFF      "));
    // A mode of 3 shows decimal, and switching between two decimal modes changes nothing.
    f.edit->SetDisplayMode(3);
    EXPECT_EQ(f.edit->getData(), QStringLiteral("255"));
    f.edit->SetDisplayMode(kDisplayDecimal);
    EXPECT_EQ(f.edit->getData(), QStringLiteral("255"));
    // An empty field stays empty either way.
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_Delete);
    f.edit->SetDisplayMode(kDisplayHex);
    EXPECT_EQ(f.edit->getData(), QString());
    f.edit->SetDisplayMode(kDisplayDecimal);
    EXPECT_EQ(f.edit->getData(), QString());
}

TEST(NumEdit, MaskRebuildCarriesTheStoreBlockedMarkAndSetDataIsOneNotice) {
    Field f(0x10, 0, 0xFFFF, kDisplayHex, 1);
    f.page.changes.clear();
    // Switching radix rebuilds the mask, and this produces two Changed notices from the edit.
    f.edit->SetDisplayMode(kDisplayDecimal);
    // The rebuild's notice comes while the page carries the mark; the new digits' after it.
    ASSERT_EQ(f.page.changes.size(), 2u);
    // The first notice arrives while the page's user value is StoreBlockedMark, and the second
    // after it is set back to 0. The value stays 0 afterwards.
    EXPECT_EQ(f.page.changes[0], std::make_pair(kField, std::intptr_t{StoreBlockedMark}));
    EXPECT_EQ(f.page.changes[1], std::make_pair(kField, std::intptr_t{0}));
    EXPECT_EQ(windowUserData(&f.page), 0);
    f.page.changes.clear();
    f.edit->SetValue(1234);
    // Setting the same value again adds no notice, so two identical SetValue calls yield one.
    f.edit->SetValue(1234);
    EXPECT_EQ(f.page.changes.size(), 1u);
}

TEST(NumEdit, CutAndClearRunTheRangeStepSoAClickKeepsTheValue) {
    // Runs once with Ctrl+X and once with handleClear on a fully selected field.
    for (const bool cut : {true, false}) {
        Field f(50, 10, 100, kDisplayDecimal, 1);
        f.edit->selectAll();
        if (cut)
            QTest::keyClick(f.edit, Qt::Key_X, Qt::ControlModifier);
        else
            f.edit->handleClear();
        // Emptying a field whose minimum is 10 sets the value to 10, both in the field and in the
        // spin control. The click that refills from the spin control and the down step at the
        // minimum therefore both leave 10.
        EXPECT_EQ(f.edit->GetValue(), 10u) << cut;
        EXPECT_EQ(f.edit->spin()->GetValue(), 10u) << cut;
        // A click into the field shows the spin control's copy: the value after the cut.
        QTest::mouseClick(f.edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_EQ(f.edit->GetValue(), 10u) << cut;
        f.spinClick(false);
        EXPECT_EQ(f.edit->GetValue(), 10u) << cut;
    }
}

// A click shows the spin control's copy again, then puts the caret as in any masked field: on the
// nearest digit position, behind the digits when it is right of them.
TEST(NumEdit, AClickRefillsTheFieldAndPutsTheCaretOnADigitPosition) {
    const struct {
        const char* name;
        std::uint32_t value, maximum;
        int mode;
        bool rightEnd;
        int caret;
        const char* typed;
        std::uint32_t expected;
    } cases[] = {
        {"right of the digits", 0x20, 0xFFFFFFFFu, kDisplayHex, true, 4, "5", 0x205},
        {"on the literal", 0x20, 0xFFFFFFFFu, kDisplayHex, false, 2, "1", 0x120},
        {"right of a decimal number", 7, 255, kDisplayDecimal, true, 1, "5", 75},
        {"left of a decimal number", 7, 255, kDisplayDecimal, false, 0, "1", 17},
        {"left of a full number", 0xAB, 255, kDisplayHex, false, 2, "c", 0xCA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(c.value, 0, c.maximum, c.mode, 1);
        f.page.show();
        // Emptied by hand: the click brings back what the spin control holds.
        f.edit->setData(QString());
        // The right-end point lies just left of the strip the spin control takes at the field's
        // right edge. The click therefore lands in the text area past the digits.
        const QPoint point(c.rightEnd ? f.edit->width() - NumSpinCtrl::kWidth - 3 : 2, f.edit->height() / 2);
        QTest::mouseClick(f.edit, Qt::LeftButton, Qt::NoModifier, point);
        EXPECT_EQ(f.edit->GetValue(), c.value);
        EXPECT_EQ(f.edit->cursorPosition(), c.caret);
        QTest::keyClicks(f.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(f.edit->GetValue(), c.expected);
    }
}

TEST(NumEdit, TakesTheTemplateSlotWithItsSpinInsideTheRightEdge) {
    Page page;
    QWidget* slot = page.control(kField);
    const QRect slotGeometry = slot->geometry();
    // The constructor takes over the template control with the same id. The dialog then returns
    // the edit for kField, and the edit keeps the template rectangle as kitRect and the slot's
    // top-left. It is widened by NumSpinCtrl::kWidth, so the spin fits inside its right edge while
    // the rest keeps the slot's width.
    auto* edit = new NumEdit(kField, &page, 7, 0, 255, kDisplayDecimal, 1);
    EXPECT_TRUE(edit->isAttached());
    EXPECT_EQ(page.control(kField), edit);
    EXPECT_EQ(Dialog::controlId(edit), kField);
    EXPECT_EQ(edit->property("kitRect").toRect(), QRect(57, 7, 60, 12));
    EXPECT_EQ(edit->geometry().topLeft(), slotGeometry.topLeft());
    EXPECT_EQ(edit->width(), slotGeometry.width() + NumSpinCtrl::kWidth);
    const QRect spin = edit->spin()->geometry();
    EXPECT_EQ(spin.width(), NumSpinCtrl::kWidth);
    EXPECT_LE(spin.right(), edit->width() - 1);
    EXPECT_GT(spin.left(), edit->width() - NumSpinCtrl::kWidth - 4);
    EXPECT_EQ(edit->spin()->property("kitId").toInt(), kNumSpinId);
    // Notifications reach the dialog; the focus chain keeps the template's order.
    page.changes.clear();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("4"));
    ASSERT_FALSE(page.changes.empty());
    EXPECT_EQ(page.changes.back().first, kField);
    page.show();
    // Widgets with no focus policy are skipped. The next focusable widget after the edit must be
    // the kText field.
    QWidget* next = edit->nextInFocusChain();
    while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(Dialog::controlId(next), kText);
    // Deleting the field (as a page's destructor does) leaves the dialog without that control.
    delete edit;
    // After the edit is deleted, the dialog no longer returns a control for kField.
    EXPECT_EQ(page.control(kField), nullptr);
    // A field without a slot is no window of the dialog.
    NumEdit stray(4242, &page, 1, 0, 9, kDisplayDecimal, 1);
    // The id 4242 matches no template control, so this edit is not attached and stays hidden.
    EXPECT_FALSE(stray.isAttached());
    EXPECT_TRUE(stray.isHidden());
}

TEST(NumEdit, RadixMenuEntriesAreNeverGreyedAndSwitchTheField) {
    Field f(255, 0, 0xFFFF, kDisplayHex, 1);
    f.page.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), f.edit->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(f.edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The menu holds just the two radix entries. Both stay enabled, and neither is checked, not
    // even the one for the mode already shown.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Display in Hex"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Display in Decimal"));
    for (QAction* action : menu->actions()) {
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->isChecked());
    }
    // Choosing the decimal entry switches the field to decimal, after which getData gives 255.
    menu->actions()[1]->trigger();
    menu->close();
    QCoreApplication::sendPostedEvents();  // the menu's command is posted
    EXPECT_EQ(f.edit->displayMode(), kDisplayDecimal);
    EXPECT_EQ(f.edit->getData(), QStringLiteral("255"));
}

TEST(StringEdit, KindsLengthAndTheUpperCaseStyle) {
    // StringEdit::maskFor repeats one mask character per allowed character. Kind 0 gives '?', kind
    // 1 gives 'A', and kinds 2 and 7 give '&'.
    EXPECT_EQ(StringEdit::maskFor(4, 0), QStringLiteral("????"));
    EXPECT_EQ(StringEdit::maskFor(2, 1), QStringLiteral("AA"));
    EXPECT_EQ(StringEdit::maskFor(3, 2), QStringLiteral("&&&"));
    EXPECT_EQ(StringEdit::maskFor(3, 7), QStringLiteral("&&&"));
    Page page;
    // Kind 1 with length 4, placed in the template slot styled upper case. getData(false) keeps
    // the two pad spaces.
    auto* gameId = new StringEdit(kText, &page, QStringLiteral("GA"), 4, 1);
    EXPECT_EQ(gameId->getData(false), QStringLiteral("GA  "));
    gameId->setCursorPosition(2);
    // Typed at position 2: m becomes M, the dash is refused by the letter-only mask, and e becomes
    // E, giving GAME.
    QTest::keyClicks(gameId, QStringLiteral("m-e"));
    EXPECT_EQ(gameId->getData(false), QStringLiteral("GAME"));
    EXPECT_TRUE(gameId->isModified());
}

// What the page shows: the number in full left of the spin, in either radix, the text field's
// four letters and the labels whole (KIT_UI_SCREENSHOTS keeps the pictures).
TEST(NumEdit, TheLongestNumberShowsWholeBesideTheSpinInEitherRadix) {
    const struct {
        int mode;
        const char* shown;
        const char* picture;
    } cases[] = {{kDisplayHex, "0x80000000", "num_edit_hex"}, {kDisplayDecimal, "2147483648", "num_edit_dec"}};
    // Both cases use 0x80000000, whose text fills every place of the ten-place mask in either
    // radix. In hex that is 0x plus eight digits; in decimal it is the ten digits of 2147483648.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        Page page;
        auto* number = new NumEdit(kField, &page, 0x80000000u, 0, 0xFFFFFFFFu, c.mode, 1);
        auto* text = new StringEdit(kText, &page, QStringLiteral("GAME"), 4, 1);
        page.show();
        EXPECT_EQ(number->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(text->text(), QStringLiteral("GAME"));
        EXPECT_TRUE(number->spin()->isVisible());
        uitest::expectFieldsShowWhole(page, c.picture);
        uitest::expectTextsShowWhole(page, c.picture);
        uitest::screenshot(&page, QString::fromLatin1(c.picture));
    }
    // The check sees a number that a field too narrow for it cuts.
    Page page;
    // A plain line edit only 30 pixels wide, showing that showsWholeText reports a cut number as
    // not whole.
    auto* narrow = new QLineEdit(QStringLiteral("2147483648"), &page);
    narrow->setGeometry(0, 0, 30, 20);
    page.show();
    EXPECT_FALSE(uitest::showsWholeText(narrow));
}
