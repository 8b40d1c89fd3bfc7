/*
 * Turns a message-box request into a dialog template. LayoutMessageBox picks the buttons and icon
 * and measures the caption and text through a BoxMeasurer. It sizes the box in dialog units and
 * lists its items in tab order. BuildDialogTemplate then turns that layout and a caption into the
 * platform's binary template. Both read the shared message-box settings, which give the font and
 * whether the buttons are centred. ScreenBoxMeasurer measures with the screen and the chosen font,
 * while other measurers can feed fixed metrics.
 */
#include "dialogs/box_layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>

#include "dialogs/box_settings.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/string_resources.h"

using platform::ui::BaseUnits;
using platform::ui::Size;
namespace ws = platform::ui::ws;
namespace ds = platform::ui::ds;

namespace {

constexpr std::uint32_t kStyleModal = 0x90C80080u;          // pop-up, visible, caption, system menu, modal frame
constexpr std::uint32_t kStyleModeless = 0x90C00880u;       // pop-up, visible, caption, centred, modal frame
constexpr std::uint32_t kIconStyle = 0x20003u;              // SS_ICON | WS_GROUP
constexpr std::uint32_t kPlainTextStyle = 0x20080u;         // WS_GROUP | SS_NOPREFIX
constexpr std::uint32_t kFormattedTextStyle = 0x0802000Bu;  // owner-drawn, disabled, WS_GROUP
constexpr std::uint32_t kCheckBoxStyle = 0x30003u;          // auto check box, WS_GROUP | WS_TABSTOP
constexpr std::uint32_t kPaneStyle = 0x830844u;      // border, group, tab stop, read-only, multi-line, auto v-scroll
constexpr std::uint32_t kSeparatorStyle = 0x20010u;  // etched horizontal line, WS_GROUP
// Class atoms of DialogItemSpec; BuildDialogTemplate maps kButton and kEdit to their kinds and
// anything else to a static control.
constexpr std::uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

struct StdButton {
    unsigned text;
    int id;
};

// The low four bits of type choose the set; each pair is a string id and the command id it
// reports. Values 6 to 13 give no buttons at all; for example, type 0x23 gives Yes, No and Cancel.
std::vector<StdButton> standardSet(unsigned type) {
    switch (type & 0xF) {
        case 0: return {{kStrOk, 1}};
        case 1: return {{kStrOk, 1}, {kStrCancel, 2}};
        case 2: return {{kStrCancel, 3}, {kStrTryAgain, 4}, {kStrIgnoreContinue, 5}};
        case 3: return {{kStrYes, 6}, {kStrNo, 7}, {kStrCancel, 2}};
        case 4: return {{kStrYes, 6}, {kStrNo, 7}};
        case 5: return {{kStrRetry, 4}, {kStrCancel, 2}};
        case 14: return {{kStrContinue, 1}};
        case 15: return {{kStrCancel, 2}};
        default: return {};
    }
}

// Rounds up for positive numerators and truncates toward zero otherwise, with a non-positive
// divisor taken as 1: ceilDiv(13, 4) is 4 and ceilDiv(-5, 4) is -1.
int ceilDiv(long long num, int den) {
    if (den <= 0) den = 1;
    if (num <= 0) return static_cast<int>(num / den);
    return static_cast<int>((num + den - 1) / den);
}

// An explicit iconId of 1 or more wins, cut to its low 16 bits; otherwise bits 4 to 7 of type pick
// one of four fixed ids, and 0 means the box gets no icon item.
int iconFor(const BoxRequest& r) {
    if (r.iconId >= 1) return r.iconId & 0xFFFF;
    switch (r.type & 0xF0) {
        case 0x10: return 32513;
        case 0x20: return 32514;
        case 0x30: return 32515;
        case 0x40: return 32516;
        default: return 0;
    }
}

// The buttons of the row or column: label, id, style.
struct ButtonSpec {
    std::string label;
    int id;
    std::uint32_t style;
};

std::vector<ButtonSpec> buttonsFor(const BoxRequest& r, bool& tableHasToggle) {
    std::vector<ButtonSpec> out;
    tableHasToggle = false;
    // def is compared with each standard button's index, so def 1 with Yes and No makes No the
    // default. A def past the set marks none, and def 3 marks Help; a caller's table sets its own
    // defaults.
    const unsigned def = (r.type >> 8) & 0xF;
    if (r.table) {
        const int n = CountTableButtons(r.table);
        for (int i = 0; i < n; ++i) {
            const MessageBoxButton& b = r.table[i];
            std::uint32_t style = ws::TabStop | (i == 0 ? ws::Group : 0u) | (b.isDefault ? 1u : 0u);
            out.push_back(ButtonSpec{b.label ? b.label : "", b.id, style});
            if (b.id == kDetailsToggleId) tableHasToggle = true;
        }
    } else {
        const auto set = standardSet(r.type);
        for (std::size_t i = 0; i < set.size(); ++i) {
            std::uint32_t style = i == 0 ? (ws::Group | ws::TabStop) : ws::TabStop;
            if (def == i) style |= 1u;
            out.push_back(ButtonSpec{DialogString(set[i].text), set[i].id, style});
        }
    }
    // The details toggle is added, without a label, only when the caller's table lacks one.
    if (r.details && !tableHasToggle) out.push_back(ButtonSpec{"", kDetailsToggleId, ws::TabStop});
    if (r.helpContext != 0)
        out.push_back(ButtonSpec{DialogString(kStrHelp), kHelpButtonId, ws::TabStop | (def == 3 ? 1u : 0u)});
    return out;
}

// Every button is 50 by 14 units; rows and columns step 54 across or 18 down, which leaves 4 units
// between buttons.
DialogItemSpec buttonItem(const ButtonSpec& button, int x, int y) {
    DialogItemSpec b;
    b.text = button.label;
    b.x = x;
    b.y = y;
    b.cx = 50;
    b.cy = 14;
    b.classAtom = kButton;
    b.style = button.style;
    b.id = button.id;
    return b;
}

DialogItemSpec checkBoxItem(const std::string& text, int y, int cx) {
    DialogItemSpec c;
    c.text = text;
    c.x = 7;
    c.y = y;
    c.cx = cx;
    c.cy = 10;
    c.classAtom = kButton;
    c.style = kCheckBoxStyle;
    c.id = kCheckBoxId;
    return c;
}

}  // namespace

// Runs on every DialogString call, so the defaults are always in place before a lookup.
void RegisterDialogStrings() {
    static const std::pair<unsigned, const char*> kTexts[] = {
        {kStrOk, "OK"},
        {kStrCancel, "Cancel"},
        {kStrHelp, "&Help"},
        {kStrYes, "&Yes"},
        {kStrNo, "&No"},
        {kStrContinue, "&Continue"},
        {kStrIgnoreContinue, "C&ontinue"},
        {kStrTryAgain, "&Try Again"},
        {kStrRetry, "&Retry"},
        {kStrHideDetails, "<< &Details"},
        {kStrShowDetails, "&Details >>"},
    };
    for (const auto& [id, text] : kTexts) platform::ui::addDefaultStringResource(id, QString::fromUtf8(text));
}

std::string DialogString(unsigned id) {
    RegisterDialogStrings();
    return platform::ui::stringResource(id).toStdString();
}

// A configured face is made at weight 700; the base units come from the chosen font, so pixel
// sizes and dialog units agree.
ScreenBoxMeasurer::ScreenBoxMeasurer() {
    const MessageBoxSettings& s = CurrentMessageBoxSettings();
    if (s.hasOwnFont())
        font_ = platform::ui::makeFont(QString::fromStdString(s.fontFace), s.fontPoints, 700);
    else
        font_ = platform::ui::messageFont();
    units_ = platform::ui::dialogBaseUnits(font_);
}

// The floor of 1 keeps later divisions by this width from dividing by zero.
int ScreenBoxMeasurer::averageCharWidth() { return std::max(1, QFontMetrics(font_).averageCharWidth()); }

int ScreenBoxMeasurer::captionWidth(const std::string& caption) {
    return QFontMetrics(platform::ui::captionFont()).horizontalAdvance(QString::fromStdString(caption));
}

int ScreenBoxMeasurer::captionButtonWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
}

int ScreenBoxMeasurer::captionAverageCharWidth() {
    return std::max(1, QFontMetrics(platform::ui::captionFont()).averageCharWidth());
}

// With no primary screen, the size falls back to 800 by 600 pixels.
Size ScreenBoxMeasurer::screenSize() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return Size{screen->geometry().width(), screen->geometry().height()};
    return Size{800, 600};
}

Size ScreenBoxMeasurer::textExtent(const std::string& text, bool prefix) {
    if (text.empty()) return Size{0, 0};
    return platform::ui::plainTextExtent(QFontMetrics(font_), QString::fromStdString(text), prefix);
}

// Counts up to the -1 marker or maxEntries, whichever comes first; a null table counts 0.
int CountTableButtons(const MessageBoxButton* table, int maxEntries) {
    if (!table) return 0;
    int n = 0;
    while (n < maxEntries && table[n].id != -1) ++n;
    return n;
}

BoxLayout LayoutMessageBox(const BoxRequest& r, BoxMeasurer& m) {
    BoxLayout out;
    const MessageBoxSettings& settings = CurrentMessageBoxSettings();
    const BaseUnits units = m.baseUnits();
    // Base units are clamped to 1, so every pixel-to-unit division below has a non-zero divisor.
    const int baseX = std::max(1, units.x);
    const int baseY = std::max(1, units.y);
    // A details box always gets buttons, even when the request asks for none.
    const bool buttonRow = r.buttonRow || r.details;

    // Formatted text and icon.
    out.formatted = IsFormattedText(r.text.c_str());
    if (out.formatted) ParseFormattedText(r.text.c_str(), out.runs);
    out.icon = iconFor(r);

    bool tableHasToggle = false;
    std::vector<ButtonSpec> buttons;
    if (buttonRow) buttons = buttonsFor(r, tableHasToggle);
    out.buttonCount = static_cast<int>(buttons.size());
    const bool hasRow = buttonRow && !buttons.empty();

    // Width from the caption.
    int width = r.details ? std::max(r.detailsWidth + 14, 64) : 64;
    {
        // Caption pixels plus the caption-button width plus two average characters, then *4/baseX:
        // 300 + 20 + 14 = 334 px at baseX 7 makes 190 units, which replaces the 64 minimum.
        const long long caption = static_cast<long long>(m.captionWidth(r.caption)) + m.captionButtonWidth() +
                                  2LL * m.captionAverageCharWidth();
        const int captionUnits = static_cast<int>(caption * 4 / baseX);
        if (captionUnits >= width) width = captionUnits;
    }

    // The text.
    const Size screen = m.screenSize();
    Size extent{0, 0};
    if (out.formatted) {
        int count = 0;
        // Formatted text wraps at half the screen width.
        TextExtent e = LayoutFormattedText(m.formattedText(), screen.cx / 2, out.runs, out.lines, count);
        extent = Size{e.width, e.height};
        if (r.details) extent.cx += 2 * m.averageCharWidth();
    } else {
        extent = m.textExtent(r.text, false);
    }
    // Pixels become dialog units rounded up, x by 4/baseX and y by 8/baseY: 200 by 26 px at base 7
    // by 13 gives 115 by 16.
    out.textW = ceilDiv(static_cast<long long>(extent.cx) * 4, baseX);
    out.textH = ceilDiv(static_cast<long long>(extent.cy) * 8, baseY);
    // The text starts at 35 with an icon and 7 without, and keeps 7 on its right; a details box
    // also reserves 54 for the button column.
    const int textMargin = r.details ? (out.icon ? 96 : 68) : (out.icon ? 42 : 14);
    width = std::max(width, out.textW + textMargin);

    const bool hasCheck = !r.checkBoxText.empty();
    int height = 0;
    if (r.details) {
        // Example: textH 16, no check box, 3 buttons gives 20 + 11 = 31, then the column's 3*18-4
        // = 50, and with a 100-unit pane 50 + 28 + 100 = 178.
        int h = std::max(out.textH, 20) + (hasCheck ? 23 : 11);
        h = std::max(h, out.buttonCount * 18 - 4);
        height = std::max(h + 28 + r.detailsHeight, 40);
    } else {
        // Example: textH 16, a button row, no check box gives 20 + 4 + 18 = 42, and with the
        // 14-unit margin the height is 56.
        int h = std::max(out.textH, 20) + 4 + (hasCheck ? 12 : 0) + (hasRow ? 18 : 0);
        height = std::max(h + 14, 40);
    }
    if (hasCheck) {
        const Size check = m.textExtent(r.checkBoxText, true);
        // The check box text plus four average characters, in units, plus the same left and right
        // margins as the text.
        const int checkUnits =
            static_cast<int>((static_cast<long long>(check.cx) + 4LL * m.averageCharWidth()) * 4 / baseX) +
            (r.details ? 68 : 14);
        width = std::max(width, checkUnits);
    }
    // count*54+10 is the row's count*54-4 plus 7 on each side.
    if (hasRow && !r.details) width = std::max(width, out.buttonCount * 54 + 10);

    // The box never exceeds the screen size expressed in dialog units.
    const int maxW = static_cast<int>(static_cast<long long>(screen.cx) * 4 / baseX);
    const int maxH = static_cast<int>(static_cast<long long>(screen.cy) * 8 / baseY);
    if (width >= maxW) width = maxW;
    if (height >= maxH) height = maxH;
    out.cx = width;
    out.cy = height;

    // A details box is always modal, even when the request asks for a modeless one.
    out.style = (r.modeless && !r.details) ? kStyleModeless : kStyleModal;
    if (settings.hasOwnFont()) {
        out.style |= ds::SetFont;
        out.hasFont = true;
        out.fontFace = settings.fontFace;
        out.fontPoints = settings.fontPoints;
    }
    if (r.type & 0x1000) out.style |= ds::SysModal;

    // Items in tab order.
    if (out.icon) {
        DialogItemSpec icon;
        icon.x = 7;
        icon.y = 7;
        icon.cx = 20;
        icon.cy = 20;
        icon.classAtom = kStatic;
        icon.style = kIconStyle;
        icon.iconNumber = out.icon;
        out.items.push_back(icon);
    }
    if (!r.text.empty()) {
        DialogItemSpec text;
        text.text = r.text;
        text.x = out.icon ? 35 : 7;
        text.y = 7;
        text.cx = out.textW;
        text.cy = out.textH;
        text.classAtom = out.formatted ? kButton : kStatic;
        text.style = out.formatted ? kFormattedTextStyle : kPlainTextStyle;
        out.items.push_back(text);
    }
    // For a details box, the buttons form a column 57 from the right edge, the check box sits
    // under the text, and the pane and separator are pinned to the bottom. The early return keeps
    // the row and the lower check box from being added.
    if (r.details) {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            out.items.push_back(buttonItem(buttons[i], width - 57, 7 + 18 * static_cast<int>(i)));
        // A width of width-68 keeps the check box left of the button column.
        if (hasCheck) out.items.push_back(checkBoxItem(r.checkBoxText, std::max(out.textH, 20) + 11, width - 68));
        DialogItemSpec pane;
        pane.x = 7;
        pane.y = height - r.detailsHeight - 7;
        pane.cx = width - 14;
        pane.cy = r.detailsHeight;
        pane.classAtom = kEdit;
        pane.style = kPaneStyle;
        pane.id = kDetailsPaneId;
        out.items.push_back(pane);
        DialogItemSpec line;
        line.x = 7;
        line.y = height - r.detailsHeight - 14;
        line.cx = width - 14;
        line.cy = 1;
        line.classAtom = kStatic;
        line.style = kSeparatorStyle;
        line.id = kDetailsSeparatorId;
        out.items.push_back(line);
        return out;
    }
    if (hasRow) {
        const int count = out.buttonCount;
        const int rowWidth = count * 54 - 4;
        // Example: 3 buttons in width 190 give a row 158 wide, which starts at 25 when
        // right-aligned or at 16 when centred.
        const int first = settings.centredButtons ? (width - rowWidth) / 2 : width - rowWidth - 7;
        for (int i = 0; i < count; ++i) out.items.push_back(buttonItem(buttons[i], first + 54 * i, height - 21));
    }
    // The check box sits just above the row, or near the bottom when there is no row.
    if (hasCheck) out.items.push_back(checkBoxItem(r.checkBoxText, hasRow ? height - 35 : height - 17, width - 14));
    return out;
}

std::vector<std::uint8_t> BuildDialogTemplate(const std::string& caption, const BoxLayout& layout) {
    using namespace platform::ui;
    DialogSpec spec;
    spec.style = layout.style;
    spec.cx = layout.cx;
    spec.cy = layout.cy;
    spec.caption = caption;
    // The font goes into the template only when the style carries SetFont, which LayoutMessageBox
    // sets together with the face.
    if (layout.style & ds::SetFont) {
        spec.fontFace = layout.fontFace;
        spec.fontPoints = layout.fontPoints;
    }
    for (const DialogItemSpec& item : layout.items) {
        ControlSpec c;
        c.id = item.id;
        c.kind = item.classAtom == kButton ? ControlKind::Button
                 : item.classAtom == kEdit ? ControlKind::Edit
                                           : ControlKind::Static;
        c.text = item.text;
        c.titleOrdinal = item.iconNumber;
        c.x = item.x;
        c.y = item.y;
        c.cx = item.cx;
        c.cy = item.cy;
        // Child and Visible are added here for every control, since the layout's item styles leave
        // them out.
        c.style = item.style | ws::Child | ws::Visible;
        spec.controls.push_back(std::move(c));
    }
    return writeDialogTemplate(spec);
}
