/*
 * Checks dialog-unit arithmetic and text measurement against fixed numbers and against the real
 * font's metrics, plus the window helpers: centring, title escaping and a clipboard round trip.
 * Tests on the real font compare with QFontMetrics of that same font rather than with fixed pixel
 * counts, so they hold for whatever sizes the installed face gives.
 */
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "platform/ui/text_metrics.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    // Traced: 7*6/4 = 10.5 gives 11, 5*6/4 = 7.5 gives 8, 1*5/4 = 1.25 gives 1, -7*6/4 = -10.5
    // gives -11, 3*13/8 = 4.875 gives 5, and a zero divisor gives -1.
    const Case cases[] = {{7, 6, 4, 11},   {5, 6, 4, 8},  {1, 6, 4, 2},  {1, 5, 4, 1},
                          {-7, 6, 4, -11}, {3, 13, 8, 5}, {10, 1, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, BaseUnitsAndConversionOverFakeMetrics) {
    // "A-Za-z" 52 characters of 6.5 pixels each: (338 / 26 + 1) / 2 = 7.
    const BaseUnits units = baseUnitsFromMetrics(338, 13);
    EXPECT_EQ(units, (BaseUnits{7, 13}));
    // Zero metrics are clamped, so each base unit is at least 1.
    EXPECT_EQ(baseUnitsFromMetrics(0, 0), (BaseUnits{1, 1}));
    // With base units 7 and 13: 7*7/4 = 12.25 gives 12, 7*13/8 = 11.375 gives 11, 57*7/4 = 99.75
    // gives 100, and 21*13/8 = 34.125 gives 34.
    EXPECT_EQ(dluToPixels(Rect{7, 7, 57, 21}, units), (Rect{12, 11, 100, 34}));
}

TEST(DialogUnits, BaseUnitsOfTheRealFontFollowItsMetrics) {
    const QFont font = makeFont(QStringLiteral("MS Sans Serif"), 8);
    EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
    QFontMetrics metrics(font);
    // The font keeps the requested family name, while the face it actually resolves to is expected
    // to be DejaVu Sans.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    const BaseUnits units = dialogBaseUnits(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(units.x, (alphabet / 26 + 1) / 2);
    EXPECT_EQ(units.y, metrics.height());
}

TEST(TextMeasure, PlainExtentIsLinesTimesHeightAndWidestAdvance) {
    QFontMetrics m(makeFont(QStringLiteral("MS Sans Serif"), 8));
    // A CR LF pair and a lone LF each break a line, so three lines are measured.
    const Size extent = plainTextExtent(m, QStringLiteral("ab\r\nabcdef\nxy"), false);
    EXPECT_EQ(extent.cx, m.horizontalAdvance(QStringLiteral("abcdef")));
    EXPECT_EQ(extent.cy, 3 * m.height());
    const Size prefixed = plainTextExtent(m, QStringLiteral("&Yes && no"), true);
    EXPECT_EQ(prefixed.cx, m.horizontalAdvance(QStringLiteral("Yes & no")));
    const Size raw = plainTextExtent(m, QStringLiteral("&Yes"), false);
    EXPECT_EQ(raw.cx, m.horizontalAdvance(QStringLiteral("&Yes")));
}

TEST(TextMeasure, StripMnemonics) {
    const std::pair<const char*, const char*> cases[] = {
        {"&Yes", "Yes"}, {"C&ontinue", "Continue"}, {"a && b", "a & b"}, {"none", "none"}, {"end&", "end"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripMnemonics(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(TextMeasure, WrapBreaksAtBlanksAndKeepsLongWords) {
    QFontMetrics m(makeFont(QStringLiteral("MS Sans Serif"), 8));
    const int width = m.horizontalAdvance(QStringLiteral("alpha beta"));
    const QStringList lines = layoutPlainText(m, QStringLiteral("alpha beta gamma\nx"), width);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("alpha beta"), QStringLiteral("gamma"), QStringLiteral("x")}));
    // A width narrower than the single word still keeps the word whole on one line.
    const QStringList single = layoutPlainText(m, QStringLiteral("unbreakableword"), 5);
    EXPECT_EQ(single, QStringList{QStringLiteral("unbreakableword")});
}

TEST(TextMeasure, ShortenText) {
    QFontMetrics m(makeFont(QStringLiteral("MS Sans Serif"), 8));
    const QString text = QStringLiteral("file_name_that_is_long.bin");
    const int full = m.horizontalAdvance(text);
    EXPECT_EQ(shortenText(m, text, full + 4, 4), text);
    const QString cut = shortenText(m, text, full / 2, 4);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(m.horizontalAdvance(cut) + 4, full / 2);
    // The next longer cut would not fit.
    const QString longer = text.left(cut.size() - 3 + 1) + QStringLiteral("...");
    EXPECT_GT(m.horizontalAdvance(longer) + 4, full / 2);
    // A single character cannot be cut further, so it comes back with the dots even though they
    // exceed the width.
    EXPECT_EQ(shortenText(m, QStringLiteral("W"), 1, 4), QStringLiteral("W..."));
    EXPECT_EQ(shortenText(m, QString(), 0, 4), QString());
}

TEST(WindowHelpers, CentredCornerTable) {
    struct Case {
        Rect reference, window;
        Size expected;
    };
    // Each expected corner is the reference centre minus half the window's size; the second case
    // shows that the window's own offset does not count.
    const Case cases[] = {
        {{0, 0, 800, 600}, {0, 0, 200, 100}, {400 - 100, 300 - 50}},
        {{0, 0, 800, 600}, {10, 10, 211, 111}, {400 - 101, 300 - 51}},
        {{-100, -50, 101, 51}, {0, 0, 50, 20}, {0 - 25, 0 - 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(centeredTopLeft(c.reference, c.window), c.expected);
}

TEST(WindowHelpers, TitleEscapesQtPlaceholder) {
    // Qt reads "[*]" in a window title as the modified-state placeholder; doubling it shows it
    // literally, and a title without it passes unchanged.
    EXPECT_EQ(escapeWindowTitle(QStringLiteral("a[*]b")), QStringLiteral("a[*][*]b"));
    EXPECT_EQ(escapeWindowTitle(QStringLiteral("Untitle.vxq *")), QStringLiteral("Untitle.vxq *"));
}

TEST(WindowHelpers, ClipboardRoundTrip) {
    EXPECT_FALSE(CopyTextToClipboard(nullptr, nullptr));
    ASSERT_TRUE(CopyTextToClipboard("E:\\Games\\Root\\x.bin", nullptr));
    char* text = GetClipboardText(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "E:\\Games\\Root\\x.bin");
    // The returned copy is the caller's to free with delete[].
    delete[] text;
}
