/*
 * Tests the formatted-text path against the fake Measurer, whose characters are 6 pixels wide in
 * the normal and italic fonts, 7 in code and 8 in bold, with 13-pixel lines. The tests check
 * recognition of the leading <html> marker, splitting into runs at paragraphs and <BR>, the
 * blank-between-tokens rule, tag matching, entity decoding, font changes while measuring and
 * drawing, and wrapping runs into lines. The wrap tests check both the line texts and the returned
 * extent.
 */
#include <gtest/gtest.h>

#include "dialogs/formatted_text.h"
#include "fake_metrics.h"

namespace {

std::vector<std::string> runTexts(const char* text) {
    TextRunList runs;
    ParseFormattedText(text, runs);
    std::vector<std::string> out;
    for (const TextRun& r : runs) out.push_back(r.text);
    return out;
}

}  // namespace

TEST(FormattedText, Recognition) {
    EXPECT_TRUE(IsFormattedText("<html>x"));
    EXPECT_TRUE(IsFormattedText("<HtMl>"));
    // The marker must be at the very start and is matched without regard to case; a leading space
    // or a cut-off marker fails, and null is false.
    EXPECT_FALSE(IsFormattedText(" <HTML>"));
    EXPECT_FALSE(IsFormattedText("<HTM"));
    EXPECT_FALSE(IsFormattedText(nullptr));
}

TEST(FormattedText, ParsingIntoRuns) {
    struct Case {
        const char* text;
        std::vector<std::string> runs;
    };
    // Text before the first <P> is dropped, and each closing </P> leaves an empty run after it.
    // Text with no end tag or no marker gives no runs. Inline tags and entities stay in the run
    // text unchanged, and two <BR> in a row give an empty run between them.
    const Case cases[] = {
        {"<html><p>One</p><p>Two</p></html>", {"One", "Two", ""}},
        {"<HTML>Intro<P>Body</P></HTML>", {"Body", ""}},
        {"<HTML>Text without an end", {}},
        {"<HTML><P>a<BR><BR>b</P></HTML>", {"a", "", "b", ""}},
        {"<HTML><P>Press <B>OK</B>, then <I>wait</I>.</P></HTML>", {"Press <B>OK</B>, then <I>wait</I>.", ""}},
        {"<HTML><P>run <CODE>x.bin</CODE> now</P>", {"run <CODE>x.bin</CODE> now"}},
        {"<HTML><BODY><P>a &amp; b</P><FONT>c</FONT></HTML>", {"a &amp; b", "c"}},
        {"plain text", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(runTexts(c.text), c.runs) << c.text;
    TextRunList runs;
    ParseFormattedText("<HTML><P>a<BR>b</P></HTML>", runs);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].style, 2);
    EXPECT_EQ(runs[1].style, 0);
}

TEST(FormattedText, SeparatorsAndTags) {
    struct Case {
        const char* current;
        const char* token;
        bool blank;
    };
    // A blank is needed only when the last visible character and the token's first are both word
    // characters. Tags are skipped when looking back, so "a<B>" needs one but "a <B>" does not. A
    // current text of tags only, an empty current text, or a token starting with punctuation or a
    // space needs none.
    const Case cases[] = {
        {"", "x", false},      {"a", "b", true},    {"a", ".b", false},     {"a", ",b", false},   {"a ", "b", false},
        {"a <B>", "b", false}, {"a<B>", "b", true}, {"<B><I>", "b", false}, {"a</B>", "b", true}, {"x", " y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeedsSeparator(c.current, c.token), c.blank) << "'" << c.current << "' + '" << c.token << "'";
    EXPECT_TRUE(IsTag("P align=left", "p"));
    // The whole tag name must match, so BODY is not B; attributes may follow the name.
    EXPECT_FALSE(IsTag("BODY", "B"));
    EXPECT_TRUE(IsTag("/b", "/B"));
}

TEST(FormattedText, Entities) {
    // Entity names are case-sensitive, so &AMP; stays as it is. A lone & or an entity without a
    // closing ; is kept, as is an unknown name. Decoding is one pass, so &amp;lt; becomes &lt; and
    // not <. &nbsp; becomes a plain space, and &copy; and &#174; become two-byte UTF-8 sequences.
    const std::pair<const char*, const char*> cases[] = {
        {"&AMP;", "&AMP;"},
        {"a &lt; b", "a < b"},
        {"Tom & Jerry; ok", "Tom & Jerry; ok"},
        {"&quot;&#34;&amp;&#38;&gt;&#62;", "\"\"&&>>"},
        {"x&nbsp;y", "x y"},
        {"&copy; &#174;", "\xC2\xA9 \xC2\xAE"},
        {"no end &amp", "no end &amp"},
        {"&lt;&unknown;&gt;", "<&unknown;>"},
        {"&amp;lt;", "&lt;"},
    };
    for (const auto& [in, out] : cases) {
        std::string s = in;
        DecodeEntities(s);
        EXPECT_EQ(s, out) << in;
    }
}

TEST(FormattedText, FontSwitching) {
    fake::Measurer m;
    struct Case {
        const char* text;
        int endFont;
        int width;
    };
    // Tags add no width, and entities are decoded before measuring: "a &lt; b" is 5 characters * 6
    // = 30. An unclosed <B> leaves the end font bold, and <I><B> ends bold italic like <B><I>.
    const Case cases[] = {
        {"<B><I>x</B>y</I>z", FontNormal, 8 + 6 + 6}, {"<B>x", FontBold, 8},        {"<I><B>x", FontBoldItalic, 8},
        {"<CODE>ab</CODE>", FontNormal, 14},          {"a &lt; b", FontNormal, 30},
    };
    for (const Case& c : cases) {
        int endFont = -1, width = -1;
        const std::string text = c.text;
        ASSERT_TRUE(RenderTextPiece(m, 0, 0, text, 0, static_cast<int>(text.size()), 0, 0, endFont, width, false));
        EXPECT_EQ(endFont, c.endFont) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
    }
    // After </B> the font is italic, after </I> normal.
    int endFont = -1, width = 0;
    const std::string text = "<B><I>x</B>y</I>z";
    RenderTextPiece(m, 0, 0, text, 0, static_cast<int>(text.size()), 0, 0, endFont, width, true);
    ASSERT_EQ(m.drawn.size(), 3u);
    EXPECT_EQ(m.drawn[0].font, FontBoldItalic);
    EXPECT_EQ(m.drawn[1].font, FontItalic);
    EXPECT_EQ(m.drawn[2].font, FontNormal);
    EXPECT_EQ(m.drawn[2].x, 8 + 6);
    EXPECT_EQ(width, 8 + 6 + 6);
    // An empty range draws nothing and returns false. The font passed in (3) comes back unchanged
    // as endFont, and width is 0.
    EXPECT_FALSE(RenderTextPiece(m, 0, 0, text, 0, 0, 0, 3, endFont, width, false));
    EXPECT_EQ(endFont, 3);
    EXPECT_EQ(width, 0);
}

TEST(FormattedText, WrappingIntoLines) {
    fake::Measurer m;
    struct Case {
        const char* text;
        int maxWidth;
        std::vector<std::string> lines;
        int width;
    };
    const Case cases[] = {
        {"<HTML><P>aaa bbb ccc</P>", 1000, {"aaa bbb ccc"}, 66},
        // 66 > 50: "aaa bbb" is 42, "aaa bbb ccc" 66: the line ends at bbb, its width counts ccc.
        {"<HTML><P>aaa bbb ccc</P>", 50, {"aaa bbb", "ccc"}, 66},
        {"<HTML><P>aaaaaaaaaaaa b</P>", 30, {"aaaaaaaaaaaa", "b"}, 72},
        {"<HTML><P>one long wordwordword</P>", 40, {"one", "long", "wordwordword"}, 102},
        {"<HTML><P><B>bb bb</B> cc</P>", 40, {"<B>bb", "bb</B> cc"}, 40},
    };
    for (const Case& c : cases) {
        TextRunList runs;
        ParseFormattedText(c.text, runs);
        TextLineList lines;
        int count = 0;
        const TextExtent extent = LayoutFormattedText(m, c.maxWidth, runs, lines, count);
        std::vector<std::string> got;
        for (const TextLine& line : lines) got.push_back(runs[line.run].text.substr(line.start, line.length));
        EXPECT_EQ(got, c.lines) << c.text << " at " << c.maxWidth;
        EXPECT_EQ(extent.width, c.width) << c.text << " at " << c.maxWidth;
        // The height is the number of lines times the 13-pixel line height.
        EXPECT_EQ(extent.height, count * 13) << c.text;
    }
    // A line that starts inside a bold span starts with the bold font.
    TextRunList runs;
    ParseFormattedText("<HTML><P><B>aa bb cc dd</B></P>", runs);
    TextLineList lines;
    int count = 0;
    LayoutFormattedText(m, 30, runs, lines, count);
    ASSERT_GE(lines.size(), 2u);
    // Line texts keep their tags, so a line starting inside <B> needs its startFont to draw in
    // bold from its first character.
    EXPECT_EQ(lines[0].startFont, FontNormal);
    EXPECT_EQ(lines[1].startFont, FontBold);
}
