// Fixed metrics for the sizing and layout rules: every character is as wide as its font's width.
#pragma once

#include "dialogs/box_layout.h"
#include "platform/ui/text_metrics.h"

namespace fake {

inline int countChars(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

class Measurer : public TextMeasurer {
public:
    // normal 6, code 7, bold 8, italic 6, bold italic 8 pixels per character; lines 13 high.
    int textWidth(int font, const std::string& text) override {
        static const int widths[5] = {6, 7, 8, 6, 8};
        return countChars(text) * widths[font < 0 || font > 4 ? 0 : font];
    }
    int lineHeight() override { return 13; }
    int averageCharWidth() override { return 6; }
    void drawText(int font, int x, int, const std::string& text) override { drawn.push_back({font, x, text}); }
    struct Drawn {
        int font;
        int x;
        std::string text;
    };
    std::vector<Drawn> drawn;
};

// Base units 6 x 13, characters 6 pixels wide, caption characters 7, caption button 18, a
// 1024 x 768 screen.
class BoxMetrics : public BoxMeasurer {
public:
    platform::ui::BaseUnits baseUnits() override { return {6, 13}; }
    int averageCharWidth() override { return 6; }
    int captionWidth(const std::string& caption) override { return 7 * countChars(caption); }
    int captionButtonWidth() override { return 18; }
    int captionAverageCharWidth() override { return 7; }
    platform::ui::Size screenSize() override { return {1024, 768}; }
    platform::ui::Size textExtent(const std::string& text, bool prefix) override {
        QString s = QString::fromStdString(text);
        if (prefix) s = platform::ui::stripMnemonics(s);
        int widest = 0;
        const QStringList lines = s.split(QLatin1Char('\n'));
        for (const QString& line : lines) widest = std::max(widest, 6 * static_cast<int>(line.size()));
        return {widest, 13 * static_cast<int>(lines.size())};
    }
    TextMeasurer& formattedText() override { return text; }
    Measurer text;
};

}  // namespace fake
