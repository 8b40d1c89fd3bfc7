/*
 * Checks LayoutMessageBox and BuildDialogTemplate against fake metrics: base units 6 x 13, 6-pixel
 * characters and a 1024 x 768 screen. The tests cover box sizes for many requests, exact item
 * lists for the plain and details forms, button sets with their defaults and the Help button,
 * right-aligned buttons, and byte-exact templates with and without a font. FontSetting installs
 * the face for each test and restores all settings afterwards. This lets tests change settings
 * freely without affecting one another.
 */
#include <gtest/gtest.h>

#include "dialogs/box_layout.h"
#include "dialogs/box_settings.h"
#include "fake_metrics.h"

namespace {

// The face and size in force for a test; restored afterwards.
class FontSetting {
public:
    // The whole settings are saved, not just the font, so a test may also change other fields such
    // as centredButtons. The destructor still runs when an ASSERT ends the test early.
    FontSetting(const std::string& face, int points) : saved_(CurrentMessageBoxSettings()) {
        SetMessageBoxFont(face, points);
    }
    ~FontSetting() {
        CurrentMessageBoxSettings() = saved_;
        MarkTextFontsStale();
    }

private:
    MessageBoxSettings saved_;
};

DialogItemSpec item(int id, std::uint16_t atom, std::uint32_t style, int x, int y, int cx, int cy,
                    std::string text = "", int icon = 0) {
    DialogItemSpec s;
    s.id = id;
    s.classAtom = atom;
    s.style = style;
    s.x = x;
    s.y = y;
    s.cx = cx;
    s.cy = cy;
    s.text = std::move(text);
    s.iconNumber = icon;
    return s;
}

// Tables end with a null-text entry of id -1. kTwoWithToggle already holds the details toggle;
// both kNoDefault entries have 0 as the third field, which leaves the box with no default button.
const MessageBoxButton kTwoWithToggle[] = {{"&Save", 40, 1}, {"More", kDetailsToggleId, 0}, {nullptr, -1, 0}};
const MessageBoxButton kNoDefault[] = {{"&Keep", 50, 0}, {"&Drop", 51, 0}, {nullptr, -1, 0}};

}  // namespace

TEST(BoxLayout, SizingRulesOverFakeMetrics) {
    FontSetting font("MS Sans Serif", 8);
    struct Case {
        const char* name;
        BoxRequest request;
        int cx, cy;
    };
    auto req = [](std::string text, std::string caption, unsigned type) {
        BoxRequest r;
        r.text = std::move(text);
        r.caption = std::move(caption);
        r.type = type;
        return r;
    };
    std::vector<Case> cases;
    // Heights add up as 7 + the taller of the 20-unit icon row and the text + 8 + 14 for the
    // buttons + 7, so one 8-unit line gives 56.
    cases.push_back({"information alone", req("Hello", "Cap", 0x40), 64, 56});
    cases.push_back({"caption longer than the text", req("x", "A much longer caption text", 0), 142, 56});
    {
        BoxRequest r = req("Delete?", "Q", 0x24);
        r.checkBoxText = "&Don't ask again";
        cases.push_back({"check box and two buttons", r, 118, 68});
    }
    {
        BoxRequest r = req("Wait", "T", 0);
        r.buttonRow = false;
        cases.push_back({"no button row", r, 64, 40});
    }
    // 300 characters of 6 pixels are 1800 pixels, so the width stops at the screen's 1024 pixels
    // in dialog units: 1024 * 4 / 6 = 682.
    cases.push_back({"plain text wider than the screen", req(std::string(300, 'w'), "T", 0), 1024 * 4 / 6, 56});
    // Three lines are 39 pixels, which is 39 * 8 / 13 = 24 units, 4 more than the icon row, so the
    // height is 56 + 4 = 60.
    cases.push_back({"three lines", req("one\ntwo\nthree", "T", 0), 64, 60});
    {
        BoxRequest r = req("Report", "Verify", 0x40);
        r.details = true;
        r.detailsWidth = 300;
        r.detailsHeight = 100;
        // Width is 7 + the 300-unit pane + 7 = 314. Height is the pane's top at 53 + 100 + 7 =
        // 160.
        cases.push_back({"verify report", r, 314, 160});
    }
    {
        BoxRequest r = req("R", "V", 0);
        r.details = true;
        r.detailsWidth = 30;
        r.detailsHeight = 10;
        // 64 before the text's 4 + 68 is considered.
        cases.push_back({"narrow details pane", r, 72, 70});
    }
    {
        BoxRequest r = req("R", "V", 2);
        r.details = true;
        r.detailsWidth = 100;
        r.detailsHeight = 50;
        // set 2 and the toggle: 4 buttons, h = max(31, 68) = 68.
        cases.push_back({"details with set 2", r, 114, 146});
    }
    for (const Case& c : cases) {
        fake::BoxMetrics metrics;
        const BoxLayout layout = LayoutMessageBox(c.request, metrics);
        EXPECT_EQ(layout.cx, c.cx) << c.name;
        EXPECT_EQ(layout.cy, c.cy) << c.name;
    }
}

TEST(BoxLayout, ItemsOfThePlainBox) {
    FontSetting font("MS Sans Serif", 8);
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = "Delete?";
    r.caption = "Q";
    r.type = 0x24;
    r.checkBoxText = "&Don't ask again";
    const BoxLayout layout = LayoutMessageBox(r, metrics);
    // Compared with the empty-face test, the only extra bit here is 0x40, which appears when a
    // font face is set.
    EXPECT_EQ(layout.style, 0x90C80080u | 0x40u);
    // The check box sits at 33, below the 27-unit icon row, and the buttons start at 33 + 10 + 4 =
    // 47, so the height is 47 + 14 + 7 = 68. The two 50-unit buttons with a 4-unit gap span 104.
    // They are centred in 118 at (118 - 104) / 2 = 7, and the second is at 7 + 54 = 61.
    const std::vector<DialogItemSpec> expected = {
        item(-1, 0x82, 0x20003, 7, 7, 20, 20, "", 32514),
        item(-1, 0x82, 0x20080, 35, 7, 28, 8, "Delete?"),
        item(6, 0x80, 0x30001, 7, 47, 50, 14, "&Yes"),
        item(7, 0x80, 0x10000, 61, 47, 50, 14, "&No"),
        item(kCheckBoxId, 0x80, 0x30003, 7, 33, 104, 10, "&Don't ask again"),
    };
    EXPECT_EQ(layout.items, expected);
}

TEST(BoxLayout, ButtonSetsDefaultsHelpAndAlignment) {
    FontSetting font("MS Sans Serif", 8);
    struct Case {
        const char* name;
        unsigned type;
        std::uint32_t help;
        const MessageBoxButton* table;
        std::vector<std::pair<int, bool>> buttons;  // id, default
    };
    // The type's low digit picks the button set, and 0x100, 0x200 and 0x300 move the default to
    // the second, third or fourth button. A non-zero help context appends Help (id 9) as the last
    // button, so 0x301 with help makes Help the default.
    const Case cases[] = {
        {"set 3, third default", 0x203, 0, nullptr, {{6, false}, {7, false}, {2, true}}},
        {"set 2", 0x2, 0, nullptr, {{3, true}, {4, false}, {5, false}}},
        {"set 5 with help", 0x5, 7, nullptr, {{4, true}, {2, false}, {9, false}}},
        {"help is the default", 0x301, 7, nullptr, {{1, false}, {2, false}, {9, true}}},
        {"sets 6 to 13 have none", 0x9, 0, nullptr, {}},
        {"set 14", 0xE, 0, nullptr, {{1, true}}},
        {"own table without default", 0x0, 0, kNoDefault, {{50, false}, {51, false}}},
    };
    for (const Case& c : cases) {
        fake::BoxMetrics metrics;
        BoxRequest r;
        r.text = "t";
        r.caption = "c";
        r.type = c.type;
        r.helpContext = c.help;
        r.table = c.table;
        const BoxLayout layout = LayoutMessageBox(r, metrics);
        std::vector<std::pair<int, bool>> got;
        for (const DialogItemSpec& s : layout.items)
            if (s.classAtom == 0x80) got.emplace_back(s.id, (s.style & 0xF) == 1);
        EXPECT_EQ(got, c.buttons) << c.name;
    }
    // Buttons at the right instead of centred.
    CurrentMessageBoxSettings().centredButtons = 0;
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = std::string(40, 'x');  // width 240 px -> 160 units + 14
    r.caption = "c";
    r.type = 1;
    const BoxLayout layout = LayoutMessageBox(r, metrics);
    // Set back before the ASSERT, so the setting is restored even when the assertion ends the
    // test.
    CurrentMessageBoxSettings().centredButtons = 1;
    ASSERT_EQ(layout.cx, 174);
    // items[0] is the text, as type 1 has no icon. The 104-unit button row ends 7 units from the
    // right edge: 174 - 104 - 7 = 63, then 63 + 54 for the second button.
    EXPECT_EQ(layout.items[1].x, 174 - 104 - 7);
    EXPECT_EQ(layout.items[2].x, 174 - 104 - 7 + 54);
}

TEST(BoxLayout, ItemsOfTheDetailsForm) {
    FontSetting font("MS Sans Serif", 8);
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = "Report";
    r.caption = "Verify";
    r.type = 0x40;
    r.details = true;
    r.detailsWidth = 300;
    r.detailsHeight = 100;
    const BoxLayout layout = LayoutMessageBox(r, metrics);
    // The buttons form a right column at 314 - 7 - 50 = 257, with the toggle at 7 + 14 + 4 = 25.
    // The one-unit separator is at 46 and the pane 7 units below it at 53. The toggle's label is
    // empty in the template.
    const std::vector<DialogItemSpec> expected = {
        item(-1, 0x82, 0x20003, 7, 7, 20, 20, "", 32516),
        item(-1, 0x82, 0x20080, 35, 7, 24, 8, "Report"),
        item(1, 0x80, 0x30001, 257, 7, 50, 14, "OK"),
        item(kDetailsToggleId, 0x80, 0x10000, 257, 25, 50, 14, ""),
        item(kDetailsPaneId, 0x81, 0x830844, 7, 53, 300, 100),
        item(kDetailsSeparatorId, 0x82, 0x20010, 7, 46, 300, 1),
    };
    EXPECT_EQ(layout.items, expected);
    // A table that holds the toggle gets no second one.
    r.table = kTwoWithToggle;
    const BoxLayout own = LayoutMessageBox(r, metrics);
    int toggles = 0;
    for (const DialogItemSpec& s : own.items) toggles += s.id == kDetailsToggleId;
    EXPECT_EQ(toggles, 1);
    // buttonCount counts both table entries, the toggle included.
    EXPECT_EQ(own.buttonCount, 2);
}

TEST(BoxLayout, NoFaceMeansNoFontInTheTemplate) {
    FontSetting font("", 8);
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = "Wait";
    r.caption = "T";
    r.buttonRow = false;
    const BoxLayout layout = LayoutMessageBox(r, metrics);
    // With an empty face the style has no 0x40, and the template holds no font block.
    EXPECT_EQ(layout.style, 0x90C80080u);
    const std::vector<std::uint8_t> expected = {
        0x80, 0x00, 0xC8, 0x90, 0,    0,   0, 0,   0x01, 0x00, 0, 0,   0,  0, 0x40, 0x00, 0x28,
        0x00, 0,    0,    0,    0,    'T', 0, 0,   0,    0,    0,  // padding: the item starts on a 4-byte boundary
        0x80, 0x00, 0x02, 0x50, 0,    0,   0, 0,   7,    0,    7, 0,   16, 0, 8,    0,    0xFF,
        0xFF, 0xFF, 0xFF, 0x82, 0x00, 'W', 0, 'a', 0,    'i',  0, 't', 0,  0, 0,    0,    0};
    EXPECT_EQ(BuildDialogTemplate("T", layout), expected);
}

TEST(BoxLayout, GoldenFontBlockIconAtomAndModelessStyle) {
    FontSetting font("A", 8);
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = "";
    r.caption = "C";
    r.type = 0x40;
    r.buttonRow = false;
    r.modeless = true;
    // The modeless flag and the 0x1000 type bit are set together, so the compared style reflects
    // both.
    r.type |= 0x1000;
    const BoxLayout layout = LayoutMessageBox(r, metrics);
    const std::vector<std::uint8_t> expected = {
        0xC2, 0x08, 0xC0, 0x90, 0,    0,    0,    0,    0x01, 0x00, 0,    0,   0,  0, 0x40, 0x00, 0x28,
        0x00, 0,    0,    0,    0,    'C',  0,    0,    0,    0x08, 0x00, 'A', 0,  0, 0,  // 32 bytes: no padding
        0x03, 0x00, 0x02, 0x50, 0,    0,    0,    0,    7,    0,    7,    0,   20, 0, 20,   0,    0xFF,
        0xFF, 0xFF, 0xFF, 0x82, 0x00, 0xFF, 0xFF, 0x04, 0x7F, 0,    0};
    EXPECT_EQ(BuildDialogTemplate("C", layout), expected);
}

TEST(BoxLayout, TableLengthIsBounded) {
    EXPECT_EQ(CountTableButtons(nullptr), 0);
    EXPECT_EQ(CountTableButtons(kNoDefault), 2);
    // Forty entries are more than a fixed 32-item array would hold. CountTableButtons stops at the
    // null-text entry, or at its second argument when one is given, as the final check with 10
    // shows.
    std::vector<MessageBoxButton> many(40, MessageBoxButton{"b", 100, 0});
    many.push_back({nullptr, -1, 0});
    // More than a fixed array of 32 items would hold: all of them are laid out.
    FontSetting font("MS Sans Serif", 8);
    fake::BoxMetrics metrics;
    BoxRequest r;
    r.text = "t";
    r.caption = "c";
    r.table = many.data();
    EXPECT_EQ(LayoutMessageBox(r, metrics).buttonCount, 40);
    EXPECT_EQ(CountTableButtons(many.data(), 10), 10);
}
