/*
 * Turns the kit's point sizes and dialog units into pixels and measures plain text the way the
 * dialogs lay it out. Fonts get a pixel size from the primary screen's vertical DPI, base units
 * come from a font's metrics, and dialog units scale by those base units through mulDiv's
 * rounding. One helper splits text at line breaks, so the extent and the wrapped layout count
 * lines the same way.
 */
#include "platform/ui/text_metrics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform::ui {

int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product is taken in 64 bits, so two large ints do not overflow before the division.
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    bool negative = (product < 0) != (c < 0);
    std::int64_t num = std::llabs(product);
    std::int64_t den = std::llabs(static_cast<std::int64_t>(c));
    // Rounds the magnitude half up and applies the sign afterwards, so -42 / 4 becomes (42 + 2) /
    // 4 = 11 and then -11, rounding away from zero on both sides.
    std::int64_t q = (num + den / 2) / den;
    return static_cast<int>(negative ? -q : q);
}

// For example, 8 points at 96 DPI is 768 / 72 = 10.67, rounded to 11 pixels.
int pointsToPixels(int points, int dpiY) { return mulDiv(points, dpiY, 72); }

int screenDpiY() {
    if (qGuiApp) {
        // A fractional logical DPI is rounded to the nearest whole number.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    }
    return 96;
}

void installFontSubstitutions() {
    static const char* const proportional[] = {"MS Sans Serif", "MS Shell Dlg",         "MS Shell Dlg 2", "Tahoma",
                                               "Arial",         "Microsoft Sans Serif", "System"};
    for (const char* face : proportional)
        QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("DejaVu Sans"));
    static const char* const fixed[] = {"Courier New", "Courier", "Fixedsys"};
    for (const char* face : fixed)
        QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("DejaVu Sans Mono"));
}

QFont makeFont(const QString& face, int points, int weight, bool italic, bool fixedPitch) {
    QFont font(face);
    // The size is set in pixels from the points converted above, and kept at least 1 for zero or
    // tiny point sizes.
    font.setPixelSize(std::max(1, pointsToPixels(points, screenDpiY())));
    // Weights collapse to two: 700 and above is bold, and anything below it, 600 too, is normal.
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setFixedPitch(fixedPitch);
    if (fixedPitch) font.setStyleHint(QFont::Monospace);
    // With kerning off, a text's advance does not change with kerning pairs between neighbouring
    // letters.
    font.setKerning(false);
    return font;
}

QFont messageFont() { return makeFont(QStringLiteral("MS Shell Dlg"), 9); }

QFont captionFont() { return makeFont(QStringLiteral("MS Shell Dlg"), 9, 700); }

QFont defaultDialogFont() { return makeFont(QStringLiteral("MS Shell Dlg"), 8); }

BaseUnits baseUnitsFromMetrics(int alphabetAdvance, int fontHeight) {
    BaseUnits units;
    // Dividing by 26 and then by 2 averages over the 52 letters, and the +1 rounds a half up: 338
    // gives 13, then (13 + 1) / 2 = 7.
    units.x = std::max(1, (alphabetAdvance / 26 + 1) / 2);
    units.y = std::max(1, fontHeight);
    return units;
}

BaseUnits dialogBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    return baseUnitsFromMetrics(
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        metrics.height());
}

int dluToPixelsX(int x, const BaseUnits& units) { return mulDiv(x, units.x, 4); }

int dluToPixelsY(int y, const BaseUnits& units) { return mulDiv(y, units.y, 8); }

Rect dluToPixels(const Rect& dlu, const BaseUnits& units) {
    return Rect{dluToPixelsX(dlu.left, units), dluToPixelsY(dlu.top, units), dluToPixelsX(dlu.right, units),
                dluToPixelsY(dlu.bottom, units)};
}

QString stripMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark is dropped; a doubled mark keeps one ampersand and skips the second, and a mark
        // at the very end vanishes.
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

static QStringList splitLines(const QString& text) {
    QString normal = text;
    // CR LF is replaced before a lone CR; otherwise it would become two breaks with an empty line
    // between them.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An empty text splits into one empty line.
    return normal.split(QLatin1Char('\n'));
}

Size plainTextExtent(const QFontMetrics& metrics, const QString& text, bool prefix) {
    const QStringList lines = splitLines(prefix ? stripMnemonics(text) : text);
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return Size{widest, static_cast<int>(lines.size()) * metrics.height()};
}

QStringList layoutPlainText(const QFontMetrics& metrics, const QString& text, int wrapWidth) {
    QStringList lines = splitLines(text);
    // With no wrap width, only the line breaks split the text.
    if (wrapWidth <= 0) return lines;
    QStringList out;
    for (const QString& line : lines) {
        // A line that fits is kept as it is, blanks included.
        if (metrics.horizontalAdvance(line) <= wrapWidth) {
            out << line;
            continue;
        }
        QString current;
        qsizetype i = 0;
        while (i < line.size()) {
            qsizetype wordStart = i;
            while (i < line.size() && line[i] != QLatin1Char(' ')) ++i;
            QString word = line.mid(wordStart, i - wordStart);
            QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // The first word of a line is always taken, even when it is wider than wrapWidth; this
            // keeps an overlong word on a line of its own.
            if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > wrapWidth) {
                out << current;
                current = word;
            } else {
                current = candidate;
            }
            while (i < line.size() && line[i] == QLatin1Char(' ')) ++i;
        }
        out << current;
    }
    return out;
}

QString shortenText(const QFontMetrics& metrics, const QString& text, int width, int margin) {
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
    const QString dots = QStringLiteral("...");
    // room can be negative when the width is less than the dots need; best then stays 1.
    const int room = width - margin - metrics.horizontalAdvance(dots);
    // The longest start of 1 to size - 1 characters that fits; prefix widths grow with their
    // length, so a binary search finds what trying every length from the longest down finds.
    qsizetype low = 1;
    // The whole text is already known not to fit, so lengths stop one short of it; for a
    // one-character text the loop does not run.
    qsizetype high = text.size() - 1;
    qsizetype best = 1;
    while (low <= high) {
        const qsizetype mid = low + (high - low) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= room) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // Never between the two halves of a surrogate pair.
    if (best > 1 && text[best - 1].isHighSurrogate()) --best;
    return text.left(best) + dots;
}

// A null pointer gives a null QString.
QString fromKitText(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

std::string toKitText(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace platform::ui
