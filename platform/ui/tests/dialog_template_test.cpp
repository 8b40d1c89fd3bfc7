/*
 * Checks the binary dialog template writer and parser. writeDialogTemplate turns a DialogSpec into
 * bytes, and parseDialogTemplate turns bytes back into an optional spec. One test pins the exact
 * bytes of a tiny template and another the four-byte alignment of items. The rest check that
 * writing then parsing gives back an equal spec, even for texts that begin with U+FEFF, and that
 * every cut-short or inconsistent block is refused.
 */
#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"

using namespace platform::ui;

namespace {

// Touches many cases in one spec: a title given by ordinal, a non-ASCII caption, a default button,
// a mask edit, a report list, a multiline edit with text and an id of -1.
DialogSpec sampleSpec() {
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ds::SetFont;
    spec.cx = 120;
    spec.cy = 60;
    spec.caption = "Caption \xC3\xA9";
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    ControlSpec icon = makeControl(-1, ControlKind::Static, "", 7, 7, 20, 20, ss::Icon);
    icon.titleOrdinal = 32516;
    spec.controls = {icon, makeControl(1, ControlKind::Button, "OK", 35, 40, 50, 14, bs::DefPushButton | ws::TabStop),
                     makeControl(300, ControlKind::MaskEdit, "0x", 7, 30, 40, 12, ws::TabStop),
                     makeControl(301, ControlKind::ReportList, "", 7, 30, 40, 12, 0),
                     makeControl(302, ControlKind::Edit, "abc", 1, 2, 3, 4, es::Multiline)};
    return spec;
}

}  // namespace

TEST(DialogTemplate, GoldenBytesOfASmallTemplate) {
    DialogSpec spec;
    spec.style = 0x80C80040u;  // with the set-font style
    spec.cx = 64;
    spec.cy = 40;
    spec.caption = "Hi";
    spec.fontFace = "A";
    spec.fontPoints = 8;
    // The control is filled field by field rather than through makeControl, so every value that
    // reaches the expected bytes is set in this test.
    ControlSpec text;
    text.id = -1;
    text.kind = ControlKind::Static;
    text.text = "x";
    text.x = 7;
    text.y = 7;
    text.cx = 10;
    text.cy = 8;
    text.style = 0x50020080u;
    spec.controls = {text};
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        0x40, 0x00, 0xC8, 0x80,  0, 0, 0, 0,  0x01, 0x00,  0, 0, 0, 0,  0x40, 0x00, 0x28, 0x00,
        0, 0,  0, 0,  'H', 0, 'i', 0, 0, 0,  0x08, 0x00,  'A', 0, 0, 0,
        0, 0,  // the header ends at 34: padding to the item's boundary at 36
        0x80, 0x00, 0x02, 0x50,  0, 0, 0, 0,  7, 0, 7, 0, 10, 0, 8, 0,  0xFF, 0xFF,
        0xFF, 0xFF, 0x82, 0x00,  'x', 0, 0, 0,  0, 0};
    // clang-format on
    EXPECT_EQ(writeDialogTemplate(spec), expected);
}

TEST(DialogTemplate, ItemsStartOnFourByteBoundaries) {
    DialogSpec spec = sampleSpec();
    spec.caption = "odd";  // makes the header length not a multiple of 4
    const auto bytes = writeDialogTemplate(spec);
    // Header: 18 bytes + menu 2 + class 2 + "odd" 8 + points 2 + face 28 = 60; the first item at 60.
    const std::size_t headerEnd = 18 + 2 + 2 + 8 + 2 + (13 + 1) * 2;
    // Rounds up to the next multiple of four: 34 becomes 36, while 60 stays 60.
    const std::size_t firstItem = (headerEnd + 3) & ~std::size_t(3);
    ASSERT_GT(bytes.size(), firstItem + 4);
    for (std::size_t i = headerEnd; i < firstItem; ++i) EXPECT_EQ(bytes[i], 0) << "padding at " << i;
    // Reads the item's first four bytes little-endian. The top byte is widened to 32 bits first,
    // so shifting it by 24 cannot overflow a signed int.
    const std::uint32_t style = bytes[firstItem] | bytes[firstItem + 1] << 8 | bytes[firstItem + 2] << 16 |
                                static_cast<std::uint32_t>(bytes[firstItem + 3]) << 24;
    EXPECT_EQ(style, spec.controls[0].style);
}

TEST(DialogTemplate, ParsesBackWhatItWrites) {
    const DialogSpec spec = sampleSpec();
    const auto parsed = parseDialogTemplate(writeDialogTemplate(spec));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, spec);
    // Without the set-font style, the face and points are cleared as well, because only a spec
    // with empty font fields can equal the parsed one.
    DialogSpec noFont = spec;
    noFont.style &= ~ds::SetFont;
    noFont.fontFace.clear();
    noFont.fontPoints = 0;
    const auto parsedNoFont = parseDialogTemplate(writeDialogTemplate(noFont));
    ASSERT_TRUE(parsedNoFont.has_value());
    EXPECT_EQ(*parsedNoFont, noFont);
}

TEST(DialogTemplate, ATextThatBeginsWithU_FEFFKeepsIt) {
    const std::string mark = "\xEF\xBB\xBF";  // U+FEFF in UTF-8: a character here, no byte-order mark
    DialogSpec spec = sampleSpec();
    spec.caption = mark + "Caption";
    spec.fontFace = mark + "Face";
    spec.controls[1].text = mark + "OK";
    // The custom control's class name starts with the mark, so it differs from the mask edit's
    // class. It must come back as that class name with an Unknown kind, not be read as a mask
    // edit.
    ControlSpec custom = makeControl(303, ControlKind::Unknown, mark, 1, 1, 5, 5);
    custom.className = mark + kClassMaskEdit;  // not the mask edit's class
    spec.controls.push_back(custom);
    const auto parsed = parseDialogTemplate(writeDialogTemplate(spec));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, spec);
}

TEST(DialogTemplate, TruncatedOrDamagedBlocksAreRefused) {
    const auto bytes = writeDialogTemplate(sampleSpec());
    // Every length short of the full block, from zero up, must be refused, wherever the cut falls.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(parseDialogTemplate(bytes.data(), n).has_value()) << "length " << n;
    // An item count beyond the items present.
    auto more = bytes;
    more[8] = 0xFF;
    EXPECT_FALSE(parseDialogTemplate(more).has_value());
    // A null pointer with a nonzero length is refused rather than read.
    EXPECT_FALSE(parseDialogTemplate(nullptr, 10).has_value());
}
