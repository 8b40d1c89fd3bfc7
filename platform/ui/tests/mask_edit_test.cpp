#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/ui/mask_edit.h"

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
