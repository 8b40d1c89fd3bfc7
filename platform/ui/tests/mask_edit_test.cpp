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
    EXPECT_EQ(edit.cursorPosition(), 2);
    QTest::keyClicks(&edit, QStringLiteral("1cg"));
    // "g" is refused; "c" became "C".
    EXPECT_EQ(edit.text(), QStringLiteral("0x1C  "));
    EXPECT_EQ(edit.cursorPosition(), 4);
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QCoreApplication::sendEvent(&edit, &accented);  // not ASCII
    EXPECT_EQ(edit.getData(), QStringLiteral("1C"));
    // Typing from the start overwrites; the caret steps over the literal "0x".
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("f"));
    EXPECT_EQ(edit.getData(), QStringLiteral("FC"));
    // Insert mode moves the rest of the field right.
    QTest::keyClick(&edit, Qt::Key_Insert);
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.getData(), QStringLiteral("9FC"));
}

TEST(MaskEdit, BackspaceAndDeleteMoveTheFieldLeft) {
    MaskEdit edit;
    edit.setMask(QStringLiteral("#####"));
    edit.setData(QStringLiteral("12345"));
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1345 "));
    EXPECT_EQ(edit.cursorPosition(), 1);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("145  "));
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
    std::function<void(MaskEdit&)> act;
    const char* expected;  // getData(false)
    bool modified;
};

}  // namespace

TEST(MaskEdit, RefusedKeysChangeNothingAndUserChangesSetTheModifiedFlag) {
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
        EXPECT_FALSE(edit.isModified()) << c.name;  // programs' changes do not count
        if (c.selStart >= 0)
            edit.setSelection(c.selStart, c.selLength);
        else
            edit.setCursorPosition(c.caret);
        const QString selected = edit.selectedText();
        int notices = 0;
        QObject::connect(&edit, &QLineEdit::textChanged, [&notices] { ++notices; });
        c.act(edit);
        EXPECT_EQ(edit.getData(false), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(edit.isModified(), c.modified) << c.name;
        EXPECT_EQ(edit.QLineEdit::isModified(), c.modified) << c.name;
        EXPECT_EQ(notices, c.modified ? 1 : 0) << c.name;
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
