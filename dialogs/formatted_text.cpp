/*
 * Turns text that begins with "<HTML>" into runs, wraps the runs into lines of a given width, and
 * draws them. ParseFormattedText splits the text at <HTML>, <P>, <BR> and their ends, keeping
 * style tags as text and leaving entities undecoded. LayoutFormattedText and DrawFormattedText
 * both go through RenderTextPiece, which tokenizes a piece again, follows the style tags to pick
 * the font, and measures or draws each text token through a TextMeasurer. Each TextLine keeps its
 * run index, character range and start font, so a line can be drawn on its own. The five fonts
 * live in one process-wide set that is built lazily from the message-box settings and rebuilt on
 * next use after MarkTextFontsStale.
 */
#include "dialogs/formatted_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "dialogs/box_settings.h"
#include "platform/text/ascii.h"
#include "platform/ui/text_metrics.h"

namespace {

// name holds the whole entity text, from '&' through ';', so it can be compared with a candidate
// cut out the same way.
struct Entity {
    const char* name;
    const char* character;  // UTF-8
};

// Candidates are compared exactly and case-sensitively, so "&AMP;" is not one of these entries and
// stays as it is.
const Entity kEntities[] = {
    {"&quot;", "\""},       {"&#34;", "\""},        {"&amp;", "&"},        {"&#38;", "&"},         {"&lt;", "<"},
    {"&#60;", "<"},         {"&gt;", ">"},          {"&#62;", ">"},        {"&nbsp;", " "},        {"&#160;", " "},
    {"&copy;", "\xC2\xA9"}, {"&#169;", "\xC2\xA9"}, {"&reg;", "\xC2\xAE"}, {"&#174;", "\xC2\xAE"},
};

// The fonts are indexed by TextFontIndex. stale asks EnsureTextFonts to rebuild them. neverBuilt
// tells DeleteTextFonts whether there is anything to release. lineHeight and averageWidth come
// from the normal font and are kept at 1 or more.
struct FontSet {
    QFont fonts[5];
    int lineHeight = 1;
    int averageWidth = 1;
    bool stale = true;
    bool neverBuilt = true;
};

// A function-local static, so the set is created on first use and shared by every caller.
FontSet& fontSet() {
    static FontSet set;
    return set;
}

}  // namespace

void ClearTextRuns(TextRunList& runs) { runs.clear(); }

void ClearTextLines(TextLineList& lines) { lines.clear(); }

// A null pointer is never formatted text.
bool IsFormattedText(const char* text) { return text && platform::ascii::startsWithIgnoringCase(text, "<HTML>"); }

bool NextFormattedToken(const std::string& source, std::string& token, bool& isTag, std::size_t& position,
                        bool skipSpace, bool decode) {
    if (skipSpace)
        while (position < source.size() && platform::ascii::isSpace(source[position])) ++position;
    // At the end of the source, false is returned with token and isTag left as they were; this is
    // why the clear comes only after this check.
    if (position >= source.size()) return false;
    token.clear();
    if (source[position] == '<') {
        isTag = true;
        std::size_t end = source.find('>', position + 1);
        // A '<' without a closing '>' makes the rest of the source one tag.
        if (end == std::string::npos) {
            token = source.substr(position + 1);
            position = source.size();
        } else {
            token = source.substr(position + 1, end - position - 1);
            position = end + 1;
        }
        return true;
    }
    isTag = false;
    // A text token runs up to the next '<'. For example, in "<B>bold </B>" from position 3 it is
    // "bold " and position becomes 8.
    std::size_t end = source.find('<', position);
    if (end == std::string::npos) end = source.size();
    token = source.substr(position, end - position);
    position = end;
    // Only text tokens are trimmed at the end; tag tokens keep their inner blanks.
    if (skipSpace)
        while (!token.empty() && platform::ascii::isSpace(token.back())) token.pop_back();
    // Decoding comes after the token was cut, so a decoded "<" cannot start a new tag.
    if (decode) DecodeEntities(token);
    return true;
}

// Because the name stops at the first blank or tab, "P align=x" matches "P". The compared name is
// the whole word, so "BR" does not match "B", and end tags carry their '/'.
bool IsTag(const std::string& tag, const char* name) {
    std::size_t end = 0;
    while (end < tag.size() && tag[end] != ' ' && tag[end] != '\t') ++end;
    return platform::ascii::equalIgnoringCase(std::string_view(tag).substr(0, end), name);
}

// Trailing tags are stepped over to find the last real character. For example, with current "Hello
// <B>" and token "world", the walk skips "<B>" and finds ' ', so no blank is added and the result
// is "Hello <B>world". With current "Hello" it finds 'o' and adds one.
bool NeedsSeparator(const std::string& current, const std::string& token) {
    if (!token.empty() && (platform::ascii::isSpace(token[0]) || token[0] == '.' || token[0] == ',')) return false;
    if (current.empty()) return false;
    std::size_t i = current.size();
    while (i > 0) {
        char c = current[i - 1];
        if (c == '>') {
            // Step over the tag back to its '<'.
            std::size_t open = current.rfind('<', i - 1);
            if (open == std::string::npos) return true;  // a lone '>' is an ordinary character
            i = open;
            continue;
        }
        return !platform::ascii::isSpace(c);
    }
    // Only tags were found back to the start, so the text has no real character yet and needs no
    // blank.
    return false;
}

// A linear search over the table; an unknown candidate gives an empty string.
std::string LookupEntity(const std::string& candidate) {
    for (const Entity& e : kEntities)
        if (candidate == e.name) return e.character;
    return std::string();
}

// Each candidate runs from a '&' to the next ';'. After a replacement the scan resumes past the
// inserted character, so "&amp;lt;" becomes "&lt;" and is not decoded a second time. An unknown
// candidate is skipped up to and including its ';'.
void DecodeEntities(std::string& text) {
    std::size_t pos = 0;
    while ((pos = text.find('&', pos)) != std::string::npos) {
        std::size_t end = text.find(';', pos + 1);
        // With no ';' after this '&', none follows any later '&' either, so the scan ends.
        if (end == std::string::npos) return;
        const std::string candidate = text.substr(pos, end - pos + 1);
        const std::string character = LookupEntity(candidate);
        if (character.empty()) {
            pos = end + 1;
            continue;
        }
        text.replace(pos, candidate.size(), character);
        pos += character.size();
    }
}

// Text tokens count only inside an open <HTML> or <P>. Opening again discards unfinished text,
// </HTML> or </P> emits a style-0 run, and <BR> emits a style-2 run. Style tags are re-emitted in
// upper case inside the text, and other tags are ignored. For example, "<HTML>Hello
// <B>world</B>.</HTML>" gives one run "Hello <B>world</B>.".
void ParseFormattedText(const char* text, TextRunList& runs) {
    ClearTextRuns(runs);
    if (!IsFormattedText(text)) return;
    const std::string source(text);
    bool open = false;
    std::string current;
    std::string token;
    bool isTag = false;
    std::size_t position = 0;
    // Tokens are trimmed but not decoded, so an entity such as "&lt;" stays intact until
    // RenderTextPiece decodes it after tokenizing.
    while (NextFormattedToken(source, token, isTag, position, true, false)) {
        if (!isTag) {
            if (!open) continue;
            if (NeedsSeparator(current, token)) current += ' ';
            current += token;
            continue;
        }
        if (IsTag(token, "HTML") || IsTag(token, "P")) {
            open = true;
            current.clear();
        } else if (!open) {
            continue;
        } else if (IsTag(token, "BR")) {
            runs.push_back(TextRun{2, current});
            current.clear();
        } else if (IsTag(token, "B") || IsTag(token, "I") || IsTag(token, "CODE")) {
            const char* mark = IsTag(token, "B") ? "<B>" : IsTag(token, "I") ? "<I>" : "<CODE>";
            // The blank separates the style from the preceding word. NeedsSeparator then sees that
            // blank behind the tag and adds no second one before the styled word.
            if (!current.empty()) current += ' ';
            current += mark;
        } else if (IsTag(token, "/HTML") || IsTag(token, "/P")) {
            runs.push_back(TextRun{0, current});
            current.clear();
        } else if (IsTag(token, "/B")) {
            // End marks are appended with no blank, so punctuation that follows stays attached.
            current += "</B>";
        } else if (IsTag(token, "/I")) {
            current += "</I>";
        } else if (IsTag(token, "/CODE")) {
            current += "</CODE>";
        }
    }
}

// The piece is tokenized without trimming, so blanks inside it count toward its width. Text tokens
// are decoded, measured in the current font and, when drawing, placed at x plus the width so far.
// endFont hands the font in force at the piece's end to the next line.
bool RenderTextPiece(TextMeasurer& measurer, int x, int y, const std::string& text, int start, int length, int baseFont,
                     int startFont, int& endFont, int& width, bool draw) {
    endFont = startFont;
    width = 0;
    // Guards the substr below, which throws when start is past the end; substr itself cuts a
    // length that runs over the end.
    if (length <= 0 || start < 0 || static_cast<std::size_t>(start) >= text.size()) return false;
    const std::string piece = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    int f = startFont;
    std::string token;
    bool isTag = false;
    std::size_t position = 0;
    while (NextFormattedToken(piece, token, isTag, position, false, true)) {
        if (!isTag) {
            const int w = measurer.textWidth(f, token);
            if (draw) measurer.drawText(f, x + width, y, token);
            width += w;
            continue;
        }
        if (IsTag(token, "B"))
            f = (f == FontItalic || f == FontBoldItalic) ? FontBoldItalic : FontBold;
        else if (IsTag(token, "I"))
            f = (f == FontBold || f == FontBoldItalic) ? FontBoldItalic : FontItalic;
        else if (IsTag(token, "CODE"))
            f = FontCode;
        else if (IsTag(token, "/B"))
            f = f == FontBoldItalic ? FontItalic : baseFont;
        else if (IsTag(token, "/I"))
            f = f == FontBoldItalic ? FontBold : baseFont;
        else if (IsTag(token, "/CODE"))
            f = baseFont;
    }
    endFont = f;
    return true;
}

// Style 2, a line-break run, maps to 0 and style 3 maps to 1; other styles stand as they are. Runs
// from ParseFormattedText have style 0 or 2, so their base is FontNormal.
static int baseFontOf(const TextRun& run) { return run.style >= 2 ? run.style - 2 : run.style; }

// Each run is measured whole first and kept as one line if it fits. Otherwise the run is wrapped
// greedily, one blank-plus-word at a time. For example, with 1-pixel characters, maxWidth 10 and
// "aaaa bbbb cccc", the run gives lines (0, 9) and (10, 4).
TextExtent LayoutFormattedText(TextMeasurer& measurer, int maxWidth, const TextRunList& runs, TextLineList& lines,
                               int& lineCount) {
    EnsureTextFonts();
    ClearTextLines(lines);
    int widest = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string& text = runs[r].text;
        const int base = baseFontOf(runs[r]);
        const int total = static_cast<int>(text.size());
        int endFont = 0;
        int width = 0;
        // The whole run is measured from FontNormal; startFont here is 0.
        RenderTextPiece(measurer, 0, 0, text, 0, total, base, 0, endFont, width, false);
        if (width <= maxWidth) {
            lines.push_back(TextLine{static_cast<int>(r), 0, 0, total});
            widest = std::max(widest, width);
            continue;
        }
        int start = 0;
        int lineFont = 0;
        for (;;) {
            int length = 0;
            int rememberedLength = 0;
            int rememberedFont = 0;
            bool endMark = false;
            int measured = 0;
            int pieceEnd = lineFont;
            // Each pass extends the piece over the next blanks and the word after them, measuring
            // from the line's start font.
            for (;;) {
                int p = start + length;
                while (p < total && platform::ascii::isSpace(text[static_cast<std::size_t>(p)])) ++p;
                while (p < total && !platform::ascii::isSpace(text[static_cast<std::size_t>(p)])) ++p;
                length = p - start;
                // The piece now reaches the end of the run, so a fit ends the run's last line.
                if (p >= total) endMark = true;
                RenderTextPiece(measurer, 0, 0, text, start, length, base, lineFont, pieceEnd, measured, false);
                if (measured < maxWidth) {
                    if (endMark) break;
                    rememberedLength = length;
                    rememberedFont = pieceEnd;
                    continue;
                }
                // Falls back to the longest piece that fit, taking its end font as well. When no
                // piece fit, the over-wide word stays as the line.
                if (rememberedLength > 0) {
                    length = rememberedLength;
                    pieceEnd = rememberedFont;
                    endMark = false;
                }
                break;
            }
            lines.push_back(TextLine{static_cast<int>(r), lineFont, start, length});
            widest = std::max(widest, measured);
            if (endMark) break;
            start += length;
            while (start < total && platform::ascii::isSpace(text[static_cast<std::size_t>(start)])) ++start;
            if (start >= total) break;
            // The next line starts in the font the previous one ended in, so a style that spans a
            // wrap carries over.
            lineFont = pieceEnd;
        }
    }
    lineCount = static_cast<int>(lines.size());
    return TextExtent{widest, lineCount * measurer.lineHeight()};
}

// Line i is drawn at top plus i line heights. A line whose run index is out of range is skipped
// but still takes its row.
void DrawFormattedText(TextMeasurer& measurer, int left, int top, const TextRunList& runs, const TextLineList& lines) {
    EnsureTextFonts();
    const int height = measurer.lineHeight();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (line.run < 0 || static_cast<std::size_t>(line.run) >= runs.size()) continue;
        int endFont = 0;
        int width = 0;
        RenderTextPiece(measurer, left, top + static_cast<int>(i) * height, runs[line.run].text, line.start,
                        line.length, baseFontOf(runs[line.run]), line.startFont, endFont, width, true);
    }
}

// This only flags the set; the rebuild happens lazily so that several setting changes cost one
// rebuild.
void MarkTextFontsStale() { fontSet().stale = true; }

// When the set is stale, all five fonts are rebuilt from the current settings. The code font
// always uses "Courier New" at the same size, the size is at least 1 point, and the weights are
// 400 and 700. Returns true on both paths.
bool EnsureTextFonts() {
    FontSet& set = fontSet();
    if (!set.stale) return true;
    set.stale = false;
    const MessageBoxSettings& s = CurrentMessageBoxSettings();
    const QString face = QString::fromStdString(s.fontFace);
    const int points = std::max(1, s.fontPoints);
    set.fonts[FontNormal] = platform::ui::makeFont(face, points, 400);
    set.fonts[FontCode] = platform::ui::makeFont(QStringLiteral("Courier New"), points, 400, false, true);
    set.fonts[FontBold] = platform::ui::makeFont(face, points, 700);
    set.fonts[FontItalic] = platform::ui::makeFont(face, points, 400, true);
    set.fonts[FontBoldItalic] = platform::ui::makeFont(face, points, 700, true);
    set.neverBuilt = false;
    QFontMetrics metrics(set.fonts[FontNormal]);
    set.lineHeight = std::max(1, metrics.height());
    set.averageWidth = std::max(1, metrics.averageCharWidth());
    return true;
}

// Resets the fonts to default QFont values and marks the set stale, so the next use rebuilds them.
// Does nothing if the fonts were never built or were already deleted.
void DeleteTextFonts() {
    FontSet& set = fontSet();
    if (set.neverBuilt) return;
    for (QFont& f : set.fonts) f = QFont();
    set.neverBuilt = true;
    set.stale = true;
}

QFont TextFont(int index) {
    EnsureTextFonts();
    // An index outside 0..4 falls back to FontNormal.
    if (index < 0 || index > 4) index = 0;
    return fontSet().fonts[index];
}

int FontTextMeasurer::textWidth(int fontIndex, const std::string& text) {
    // TextFont builds the fonts first if needed, and the UTF-8 text is converted before it is
    // measured.
    return QFontMetrics(TextFont(fontIndex)).horizontalAdvance(QString::fromStdString(text));
}

int FontTextMeasurer::lineHeight() {
    EnsureTextFonts();
    return fontSet().lineHeight;
}

int FontTextMeasurer::averageCharWidth() {
    EnsureTextFonts();
    return fontSet().averageWidth;
}

void FontTextMeasurer::drawText(int fontIndex, int x, int y, const std::string& text) {
    // Without a painter, this measurer measures only and drawing does nothing.
    if (!painter_) return;
    // save and restore keep the font change from leaking into the painter's other drawing.
    painter_->save();
    painter_->setFont(TextFont(fontIndex));
    QFontMetrics metrics(painter_->font());
    // y is the top of the line, so the baseline is y plus the ascent.
    painter_->drawText(QPoint(x, y + metrics.ascent()), QString::fromStdString(text));
    painter_->restore();
}
