/*
 * Tests the masked line edit, whose mask mixes input positions ('#', 'A', '?' and '&' in these
 * cases) with literal characters that the caret and pasted text step over. A subclass overrides
 * the per-character check to accept hexadecimal letters in upper case, as a number field would.
 * The tests cover setting and reading data, typing with refused characters, how Backspace and
 * Delete shift the field, and paste, cut, undo, input-method commits and read-only mode. They also
 * check that only user changes set the modified flag and send one change notice, and how case
 * styles act on typed and pasted letters. The last tests cover where clicks and keys put the
 * caret, and the switch between inserting and overwriting.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/mask_edit.h"
#include "platform/ui/ui_types.h"

using platform::ui::MaskEdit;

namespace {

// Upper-cases letters of hexadecimal positions, as a number field's check does.
class HexEdit : public MaskEdit {
public:
    using MaskEdit::MaskEdit;

protected:
    // At 'A' positions, hexadecimal letters are accepted and turned to upper case ("c" becomes
    // "C"); any other character above 'F', such as "g", "z" or "é", is refused. Everything else,
    // digits included, goes to the base check.
    bool checkChar(int pos, QChar& ch) override {
        if (mask()[pos] == QLatin1Char('A')) {
            const char16_t u = ch.unicode();
            if ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')) {
                ch = ch.toUpper();
                return true;
            }
            if (u > 'F') return false;
        }
        return MaskEdit::checkChar(pos, ch);
    }
};

}  // namespace

TEST(MaskEdit, SetMaskSetDataGetData) {
    struct Case {
        const char* mask;
        const char* data;
        const char* shown;
        const char* trimmed;
    };
    // Characters that do not suit a position are dropped, not placed ("12a3" in '#' positions
    // gives "123"). '&' accepts a blank, literals such as "(" and ")-" are filled in, and empty
    // data shows as all blanks.
    const Case cases[] = {
        {"0xAAAAAAAA", "FF", "0xFF      ", "FF"},   {"##########", "12a3", "123       ", "123"},
        {"???", "a1b2c3d", "abc", "abc"},           {"&&&&", "a b", "a b ", "a b"},
        {"(###)-##", "12345", "(123)-45", "12345"}, {"AAA", "", "   ", ""},
    };
    for (const Case& c : cases) {
        MaskEdit edit;
        edit.setMask(QString::fromLatin1(c.mask));
        edit.setData(QString::fromLatin1(c.data));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.mask << " " << c.data;
        EXPECT_EQ(edit.getData(true), QString::fromLatin1(c.trimmed)) << c.mask;
        // Without trimming, getData returns one character for each input position of the mask.
        EXPECT_EQ(edit.getData(false).size(), QString::fromLatin1(c.mask).count(QLatin1Char('#')) +
                                                  QString::fromLatin1(c.mask).count(QLatin1Char('A')) +
                                                  QString::fromLatin1(c.mask).count(QLatin1Char('?')) +
                                                  QString::fromLatin1(c.mask).count(QLatin1Char('&')));
    }
}

TEST(MaskEdit, TypingSkipsLiteralsAndRefusesWithoutMoving) {
    HexEdit edit;
    edit.setMask(QStringLiteral("0xAAAA"));
    edit.show();
    edit.setFocus();
    // Focusing puts the caret past the literal "0x", at the first input position.
    EXPECT_EQ(edit.cursorPosition(), 2);
    QTest::keyClicks(&edit, QStringLiteral("1cg"));
    // "g" is refused; "c" became "C".
    EXPECT_EQ(edit.text(), QStringLiteral("0x1C  "));
    EXPECT_EQ(edit.cursorPosition(), 4);
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QCoreApplication::sendEvent(&edit, &accented);  // not ASCII
    // The é is refused and the data stays "1C".
    EXPECT_EQ(edit.getData(), QStringLiteral("1C"));
    // Typing from the start inserts, which moves the rest of the field right; the caret steps over
    // the literal "0x".
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("f"));
    EXPECT_EQ(edit.getData(), QStringLiteral("F1C"));
    // Overwrite mode replaces the character at the caret.
    QTest::keyClick(&edit, Qt::Key_Insert);
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.getData(), QStringLiteral("91C"));
}

TEST(MaskEdit, BackspaceAndDeleteMoveTheFieldLeft) {
    MaskEdit edit;
    edit.setMask(QStringLiteral("#####"));
    edit.setData(QStringLiteral("12345"));
    edit.setCursorPosition(2);
    // Removing the "2" shifts "345" left, a blank fills the last position, and the caret steps
    // back to 1.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1345 "));
    EXPECT_EQ(edit.cursorPosition(), 1);
    // Delete at position 1 removes the "3" in the same way.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("145  "));
    // Deleting the selected "14" moves "5" to the front and leaves four blanks.
    edit.setSelection(0, 2);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("5    "));
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Backspace);  // nothing before the caret
    EXPECT_EQ(edit.text(), QStringLiteral("5    "));
}

TEST(MaskEdit, PasteCutUndoDropsAndInputMethod) {
    HexEdit edit;
    edit.setMask(QStringLiteral("0xAAAA"));
    edit.setCursorPosition(0);
    // Pasting at caret 0: "0x" matches the literal and is stepped over, "z" is refused and
    // skipped, and "1" and "2" are entered.
    QGuiApplication::clipboard()->setText(QStringLiteral("0x1z2"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // The literal "0x" is stepped over, "z" passed over.
    EXPECT_EQ(edit.getData(), QStringLiteral("12"));
    // Undo is not available: the text stays.
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.getData(), QStringLiteral("12"));
    // Cut puts the selection on the clipboard and takes it out.
    edit.setSelection(2, 1);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1"));
    EXPECT_EQ(edit.getData(), QStringLiteral("2"));
    // An input-method commit is typed character by character through the check.
    edit.setCursorPosition(3);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("aq"));
    QCoreApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.getData(), QStringLiteral("2A"));
    EXPECT_FALSE(edit.acceptDrops());
    // Keys that would edit through Qt's own paths do nothing.
    QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(edit.getData(), QStringLiteral("2A"));
}

TEST(MaskEdit, ReadOnlyRefusesEveryChange) {
    MaskEdit edit;
    edit.setMask(QStringLiteral("###"));
    edit.setData(QStringLiteral("12"));
    // Typing, Delete and Backspace are all refused while read-only.
    edit.setReadOnly(true);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("9"));
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.getData(), QStringLiteral("12"));
}

namespace {

// What one user action does to a field: the text before and after, the selection it starts with.
struct EditCase {
    const char* name;
    const char* mask;
    const char* data;
    int selStart;  // -1: no selection, the caret at caret
    int selLength;
    int caret;
    // Run on a field already prepared, so each action meets exactly the selection or caret the
    // case gives.
    std::function<void(MaskEdit&)> act;
    const char* expected;  // getData(false)
    // Whether the action counts as a user change: this is checked against both isModified
    // functions and a single change notice.
    bool modified;
};

}  // namespace

TEST(MaskEdit, RefusedKeysChangeNothingAndUserChangesSetTheModifiedFlag) {
    // Each helper returns an action that is stored in a case and run on its field later.
    const auto type = [](const char* keys) { return [keys](MaskEdit& e) { QTest::keyClicks(&e, keys); }; };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](MaskEdit& e) { QTest::keyClick(&e, k, m); };
    };
    const auto paste = [](const char* text) {
        return [text](MaskEdit& e) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
            QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        };
    };
    // The accepted digit replaces "234" with "9" and the "5" moves left, giving "195  "; the paste
    // of "7a8" drops the "a" and gives "78 ".
    const EditCase cases[] = {
        {"refused letter over a selection keeps it", "#####", "12345", 0, 5, 0, type("x"), "12345", false},
        {"refused letter at the caret", "#####", "123", -1, 0, 1, type("x"), "123  ", false},
        {"accepted digit replaces the selection", "#####", "12345", 1, 3, 0, type("9"), "195  ", true},
        {"refused paste over a selection keeps it", "###", "123", 0, 3, 0, paste("abc"), "123", false},
        {"paste", "###", "", -1, 0, 0, paste("7a8"), "78 ", true},
        {"typing", "AAAA", "", -1, 0, 0, type("a"), "a   ", true},
        {"backspace", "###", "12", -1, 0, 2, key(Qt::Key_Backspace), "1  ", true},
        {"backspace with nothing before the caret", "###", "12", -1, 0, 0, key(Qt::Key_Backspace), "12 ", false},
        {"delete", "###", "12", -1, 0, 0, key(Qt::Key_Delete), "2  ", true},
        {"cut", "###", "123", 0, 2, 0, key(Qt::Key_X, Qt::ControlModifier), "3  ", true},
        {"copy changes nothing", "###", "123", 0, 2, 0, key(Qt::Key_C, Qt::ControlModifier), "123", false},
    };
    for (const EditCase& c : cases) {
        MaskEdit edit;
        edit.setMask(QString::fromLatin1(c.mask));
        edit.setData(QString::fromLatin1(c.data));
        // Text given by setData never counts as modified.
        EXPECT_FALSE(edit.isModified()) << c.name;  // programs' changes do not count
        if (c.selStart >= 0)
            edit.setSelection(c.selStart, c.selLength);
        else
            edit.setCursorPosition(c.caret);
        const QString selected = edit.selectedText();
        int notices = 0;
        // Connected after setup, so setData's own notices are not counted.
        QObject::connect(&edit, &QLineEdit::textChanged, [&notices] { ++notices; });
        c.act(edit);
        EXPECT_EQ(edit.getData(false), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(edit.isModified(), c.modified) << c.name;
        // The qualified call checks that QLineEdit's own flag agrees with MaskEdit's.
        EXPECT_EQ(edit.QLineEdit::isModified(), c.modified) << c.name;
        EXPECT_EQ(notices, c.modified ? 1 : 0) << c.name;
        // An action that changes nothing must also keep the selection it started with.
        if (!c.modified && c.selStart >= 0) {
            EXPECT_EQ(edit.selectedText(), selected) << c.name;
        }
    }
}

TEST(MaskEdit, ModifiedFlagIsResetByTheProgramAndKeptBySetData) {
    MaskEdit edit;
    edit.setMask(QStringLiteral("####"));
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("1"));
    EXPECT_TRUE(edit.isModified());
    // setData leaves the flag as it is, neither setting nor clearing it; only setModified clears
    // it.
    edit.setData(QStringLiteral("42"));  // a program's change leaves the flag
    EXPECT_TRUE(edit.isModified());
    edit.setModified(false);
    EXPECT_FALSE(edit.isModified());
    edit.setData(QStringLiteral("43"));
    EXPECT_FALSE(edit.isModified());
    // One change notice per set-data; the same text again is no change.
    int notices = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&notices] { ++notices; });
    edit.setData(QStringLiteral("4321"));
    // The same text a second time sends no notice, so two calls give one.
    edit.setData(QStringLiteral("4321"));
    EXPECT_EQ(notices, 1);
}

TEST(MaskEdit, CaseStylesApplyToTypedAndPastedLetters) {
    struct Case {
        std::uint32_t style;
        const char* mask;
        const char* typed;
        const char* pasted;
        const char* expected;
    };
    // Under Uppercase, "ab1" then a paste of "cD" gives "AB1CD ", so the 'A' positions here accept
    // digits as well as letters; with style 0 case is kept as typed.
    const Case cases[] = {
        {platform::ui::es::Uppercase, "AAAAAA", "ab1", "cD", "AB1CD "},
        {platform::ui::es::Lowercase, "??????", "AbC", "Dx", "abcdx "},
        {0, "AAAAAA", "aB", "cD", "aBcD  "},
    };
    for (const Case& c : cases) {
        MaskEdit edit(nullptr, c.style);
        edit.setMask(QString::fromLatin1(c.mask));
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit.getData(false), QString::fromLatin1(c.expected)) << c.style;
    }
    // A program's text is shown as it is given.
    MaskEdit upper(nullptr, platform::ui::es::Uppercase);
    upper.setMask(QStringLiteral("AAAA"));
    upper.setData(QStringLiteral("ab"));
    EXPECT_EQ(upper.getData(), QStringLiteral("ab"));
}

namespace {

// Where a hand puts the caret in a field before typing.
enum class Place { ClickAt, ClickLeftEnd, ClickRightEnd, End, Home, Left, Right };

// A point of the field's text row: that of text position `at`, or one of its ends.
QPoint pointOf(MaskEdit& edit, Place place, int at) {
    const int y = edit.height() / 2;
    // The ends are taken 2 pixels inside the left edge and 3 inside the right.
    if (place == Place::ClickLeftEnd) return QPoint(2, y);
    if (place == Place::ClickRightEnd) return QPoint(edit.width() - 3, y);
    // The middle of the run of points that a click takes to that position.
    int first = -1, last = -1;
    // Every x of the middle row that maps to position at is found, and the middle of that run is
    // returned, so the click cannot land on a boundary; the check below fails when no point maps
    // there.
    for (int x = 0; x < edit.width(); ++x) {
        if (edit.cursorPositionAt(QPoint(x, y)) != at) continue;
        if (first < 0) first = x;
        last = x;
    }
    EXPECT_GE(first, 0) << "no point of the field is position " << at;
    return QPoint((first + last) / 2, y);
}

void putCaret(MaskEdit& edit, Place place, int at) {
    switch (place) {
        case Place::ClickAt:
        case Place::ClickLeftEnd:
        case Place::ClickRightEnd:
            QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, pointOf(edit, place, at));
            return;
        case Place::End: QTest::keyClick(&edit, Qt::Key_End); return;
        case Place::Home: QTest::keyClick(&edit, Qt::Key_Home); return;
        // Left and Right first place the caret at at, so the key moves it from a known position.
        case Place::Left:
            edit.setCursorPosition(at);
            QTest::keyClick(&edit, Qt::Key_Left);
            return;
        case Place::Right:
            edit.setCursorPosition(at);
            QTest::keyClick(&edit, Qt::Key_Right);
            return;
    }
}

// A field of 200 pixels with a mask and data, shown (so that clicks find their characters), the
// caret at the start.
void prepare(MaskEdit& edit, const char* mask, const char* data) {
    // The field is shown, focused and 200 pixels wide, so clicks hit real characters and keys
    // reach it.
    edit.setMask(QString::fromLatin1(mask));
    edit.setData(QString::fromLatin1(data));
    edit.resize(200, edit.sizeHint().height());
    edit.show();
    edit.setFocus();
    edit.setCursorPosition(0);
}

}  // namespace

TEST(MaskEdit, TheCaretRestsWhereATypedCharacterGoes) {
    const struct {
        const char* name;
        const char* mask;
        const char* data;
        Place place;
        int at;  // the text position clicked, or the caret before an arrow key
        int caret;
        const char* typed;
        const char* expected;  // getData(false) after the typing
    } cases[] = {
        {"a click into an empty field goes to its first position", "&&&", "", Place::ClickRightEnd, 0, 0, "dat", "dat"},
        {"a click between its prompt blanks too", "&&&", "", Place::ClickAt, 2, 0, "dat", "dat"},
        {"a click right of the text goes to the first empty position", "AAAA", "GA", Place::ClickRightEnd, 0, 2, "ME",
         "GAME"},
        {"a click just right of the text goes there too", "AAAA", "GA", Place::ClickAt, 3, 2, "M", "GAM "},
        {"a click inside the text stays where it was made", "AAAA", "GA", Place::ClickAt, 1, 1, "x", "GxA "},
        {"a click at the left end of a full field inserts in front", "AAAA", "GAME", Place::ClickLeftEnd, 0, 0, "ZZ",
         "ZZGA"},
        {"a click at the right end of a full field stays behind it", "AAAA", "GAME", Place::ClickRightEnd, 0, 4, "x",
         "GAME"},
        {"a click on a literal goes to the nearest input position", "0xAAAAAAAA", "20", Place::ClickLeftEnd, 0, 2, "1",
         "120     "},
        {"a click right of a number goes behind its digits", "0xAAAAAAAA", "20", Place::ClickRightEnd, 0, 4, "5",
         "205     "},
        {"a click before a full number's digits inserts in front", "0xAA", "5A", Place::ClickAt, 1, 2, "C", "C5"},
        {"End in a part-filled field goes behind its text", "&&&&&&", "ab", Place::End, 0, 2, "c", "abc   "},
        {"End in a text with a blank inside goes behind its last character", "&&&&&&", "a b", Place::End, 0, 3, "c",
         "a bc  "},
        {"End in an empty field goes to its first position", "0xAAAA", "", Place::End, 0, 2, "7", "7   "},
        {"End in a full field goes behind it", "AAAA", "GAME", Place::End, 0, 4, "x", "GAME"},
        {"Home goes past the literals", "0xAAAA", "12", Place::Home, 0, 2, "3", "312 "},
        {"Left stops at the first input position", "0xAAAA", "12", Place::Left, 2, 2, "3", "312 "},
        {"Right stops at the last input position while one is free", "###", "1", Place::Right, 2, 2, "5", "1 5"},
        {"Right steps behind a full field", "###", "123", Place::Right, 2, 3, "4", "123"},
    };
    // SCOPED_TRACE adds the case's name to every failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaskEdit edit;
        prepare(edit, c.mask, c.data);
        putCaret(edit, c.place, c.at);
        EXPECT_EQ(edit.cursorPosition(), c.caret);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        // A click at the right end of "GAME" puts the caret at 4, past the last position, so the
        // "x" is not entered and the data stays "GAME".
        EXPECT_EQ(edit.getData(false), QString::fromLatin1(c.expected));
    }
}

TEST(MaskEdit, NoClickLeavesTheCaretWhereNothingCanBeTypedWhileAPositionIsFree) {
    const struct {
        const char* mask;
        const char* data;
    } fields[] = {{"&&&", ""}, {"&&&&&&", "ab"}, {"&&&&", "a b"}, {"0xAAAA", "1"}, {"###", "123"}, {"(###)-##", "12"}};
    for (const auto& f : fields) {
        SCOPED_TRACE(std::string(f.mask) + " / " + f.data);
        MaskEdit edit;
        prepare(edit, f.mask, f.data);
        const QString mask = edit.mask();
        const QString data = edit.getData(false);
        int lastEntered = -1;
        // lastEntered ends as the mask index of the last input position holding a character; input
        // counts input positions so that it can index data.
        for (int i = 0, input = 0; i < mask.size(); ++i) {
            if (!MaskEdit::isMaskInput(mask[i])) continue;
            if (data[input++] != QLatin1Char(' ')) lastEntered = i;
        }
        // free tells whether any input position is still blank, which sets the rule each click
        // must keep.
        const bool free = data.contains(QLatin1Char(' '));
        for (int x = 0; x < edit.width(); x += 3) {
            QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit.height() / 2));
            const int caret = edit.cursorPosition();
            // While a position is free, each click must leave the caret on an input position, with
            // no input position between the last entered character and the caret.
            if (free) {
                ASSERT_LT(caret, mask.size()) << x;
                EXPECT_TRUE(MaskEdit::isMaskInput(mask[caret])) << x << " " << caret;
                // Never past the first empty position after the last character entered.
                for (int i = lastEntered + 1; i < caret; ++i) EXPECT_FALSE(MaskEdit::isMaskInput(mask[i])) << x;
            } else {
                // A full field may also put the caret at its end, where nothing more can be typed.
                EXPECT_TRUE(caret == mask.size() || MaskEdit::isMaskInput(mask[caret])) << x << " " << caret;
            }
        }
    }
}

TEST(MaskEdit, InsertSwitchesBetweenInsertingAndOverwriting) {
    MaskEdit edit;
    prepare(edit, "AAAA", "GAME");
    // Inserting first: the characters pushed past the end are dropped.
    QTest::keyClicks(&edit, QStringLiteral("Z"));
    // Insert mode is the default: "Z" pushes the rest right and the "E" pushed past the end is
    // dropped.
    EXPECT_EQ(edit.getData(false), QStringLiteral("ZGAM"));
    QTest::keyClick(&edit, Qt::Key_Insert);
    edit.setCursorPosition(0);
    // Overwrite replaces "Z" and "G" with "XY".
    QTest::keyClicks(&edit, QStringLiteral("XY"));
    EXPECT_EQ(edit.getData(false), QStringLiteral("XYAM"));
    QTest::keyClick(&edit, Qt::Key_Insert);
    edit.setCursorPosition(0);
    // After Insert again, "W" pushes "XYA" right and the "M" is dropped.
    QTest::keyClicks(&edit, QStringLiteral("W"));
    EXPECT_EQ(edit.getData(false), QStringLiteral("WXYA"));
}
