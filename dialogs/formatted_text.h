// Formatted message text: a text that begins with "<HTML>" is parsed into runs (paragraphs and line
// breaks) that keep their inline style markers (<B>, <I>, <CODE> and their ends) and their
// entities; the runs are laid out into lines no wider than a maximum width and drawn with five
// process-wide fonts (normal, code, bold, italic, bold italic).
#pragma once

#include <string>
#include <vector>

#include <QFont>

class QPainter;

// Font indexes.
enum TextFontIndex { FontNormal = 0, FontCode = 1, FontBold = 2, FontItalic = 3, FontBoldItalic = 4 };

// A piece of text that starts on a new line: style 0 ended by a paragraph end, 2 by a line break.
struct TextRun {
    int style = 0;
    std::string text;
    bool operator==(const TextRun&) const = default;
};

// One laid-out line: the run (index into the run list), the font at its start, and its piece.
struct TextLine {
    int run = 0;
    int startFont = 0;
    int start = 0;
    int length = 0;
    bool operator==(const TextLine&) const = default;
};

using TextRunList = std::vector<TextRun>;
using TextLineList = std::vector<TextLine>;

void ClearTextRuns(TextRunList& runs);
void ClearTextLines(TextLineList& lines);

// Measures (and draws) text in one of the five fonts. The library's own measurer uses the fonts
// built from the message-box font setting; tests give fixed metrics.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int textWidth(int fontIndex, const std::string& text) = 0;
    virtual int lineHeight() = 0;
    virtual int averageCharWidth() = 0;
    // Draws text at x, y (top of the line) with a transparent background.
    virtual void drawText(int fontIndex, int x, int y, const std::string& text) = 0;
};

// The first six characters equal "<HTML>" without regard to case.
bool IsFormattedText(const char* text);

// Tokens: tags (the characters after '<' up to '>', neither trimmed nor decoded) and texts.
bool NextFormattedToken(const std::string& source, std::string& token, bool& isTag, std::size_t& position,
                        bool skipSpace, bool decode);
// The tag's name (its characters before the first blank or tab) equals name, without regard to case.
bool IsTag(const std::string& tag, const char* name);
// Whether a blank goes between the current text and the next text token.
bool NeedsSeparator(const std::string& current, const std::string& token);
// Decodes the known entities in place.
void DecodeEntities(std::string& text);
// The character (as UTF-8) of a known entity candidate ("&amp;"), or an empty text.
std::string LookupEntity(const std::string& candidate);

// Empties runs, then fills them from a formatted text; does nothing for other texts.
void ParseFormattedText(const char* text, TextRunList& runs);

// Measures (draw false) or draws the characters start .. start + length - 1 of a run's text from
// startFont; false for an empty piece (endFont = startFont, width 0).
bool RenderTextPiece(TextMeasurer& measurer, int x, int y, const std::string& text, int start, int length, int baseFont,
                     int startFont, int& endFont, int& width, bool draw);

// Lays the runs out into lines of at most maxWidth (a word wider than that keeps its own line);
// returns the extent: the widest line and lines x line height.
struct TextExtent {
    int width = 0;
    int height = 0;
};
TextExtent LayoutFormattedText(TextMeasurer& measurer, int maxWidth, const TextRunList& runs, TextLineList& lines,
                               int& lineCount);

// Draws every line from left, top.
void DrawFormattedText(TextMeasurer& measurer, int left, int top, const TextRunList& runs, const TextLineList& lines);

// The library's fonts: rebuilt on next use after the font setting changed.
void MarkTextFontsStale();
bool EnsureTextFonts();
void DeleteTextFonts();
QFont TextFont(int index);

// A measurer on the library's fonts; with a painter it also draws (in the painter's pen colour).
class FontTextMeasurer : public TextMeasurer {
public:
    explicit FontTextMeasurer(QPainter* painter = nullptr) : painter_(painter) {}
    int textWidth(int fontIndex, const std::string& text) override;
    int lineHeight() override;
    int averageCharWidth() override;
    void drawText(int fontIndex, int x, int y, const std::string& text) override;

private:
    QPainter* painter_;
};
