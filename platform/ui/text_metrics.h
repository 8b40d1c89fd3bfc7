// Fonts in the kit's terms (a face and a size in points), dialog base units, and plain-text
// measurement the way the kit's text drawing measures: lines times the font height, width of the
// widest line by its advance (no leading, no bounding-box overhang).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <string>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// a * b / c rounded half away from zero, as dialog-unit arithmetic rounds; c == 0 gives -1.
int mulDiv(int a, int b, int c);

// The pixel height of a font of `points` at `dpiY` dots per logical inch (points * dpiY / 72).
int pointsToPixels(int points, int dpiY);

// Vertical logical DPI of the primary screen (96 without a screen).
int screenDpiY();

// A font of the face at the size in points for the screen; the kit's face names are substituted
// to installed faces (installFontSubstitutions). weight: 400 normal, 700 bold.
QFont makeFont(const QString& face, int points, int weight = 400, bool italic = false, bool fixedPitch = false);

// The system's message font, caption font and default dialog font stand-ins.
QFont messageFont();
QFont captionFont();
QFont defaultDialogFont();

// Maps the kit's face names ("MS Sans Serif", "MS Shell Dlg", "Courier New", ...) to the faces that
// are installed (DejaVu Sans, DejaVu Sans Mono). Safe to call more than once.
void installFontSubstitutions();

// Dialog base units of a font: x from the average advance of "A-Za-z", y from the font height.
struct BaseUnits {
    int x = 1;
    int y = 1;
    bool operator==(const BaseUnits&) const = default;
};
BaseUnits dialogBaseUnits(const QFont& font);
BaseUnits baseUnitsFromMetrics(int alphabetAdvance, int fontHeight);

// Dialog units to pixels with the base units: x * baseX / 4, y * baseY / 8 (rounded).
int dluToPixelsX(int x, const BaseUnits& units);
int dluToPixelsY(int y, const BaseUnits& units);
Rect dluToPixels(const Rect& dlu, const BaseUnits& units);

// "&x" marks a mnemonic: removes the marks ("&&" stays one "&").
QString stripMnemonics(const QString& text);

// Extent of plain text: broken only at its line breaks ("\n", "\r\n"); width of the widest line,
// height lines x font height. With prefix, mnemonic marks are not measured. An empty text is one
// empty line high.
Size plainTextExtent(const QFontMetrics& metrics, const QString& text, bool prefix);

// Lines of plain text broken at line breaks, and (wrapWidth > 0) also at blanks so that each line
// fits wrapWidth by its advance; a single word wider than that keeps a line of its own.
QStringList layoutPlainText(const QFontMetrics& metrics, const QString& text, int wrapWidth);

// A text cut to fit width: unchanged when its advance plus margin fits; else the longest start
// whose advance plus margin plus the advance of "..." fits, followed by "..."; the shortest result
// is the first character and "...".
QString shortenText(const QFontMetrics& metrics, const QString& text, int width, int margin);

// The kit's char texts are UTF-8.
QString fromKitText(const char* text);
std::string toKitText(const QString& text);

}  // namespace platform::ui
