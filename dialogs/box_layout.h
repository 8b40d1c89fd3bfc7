// The message box's measuring, sizing and template: the steps that turn a call into a dialog
// template in memory. Pure arithmetic over a measurer, so that the rules can be checked over fixed
// metrics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/formatted_text.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/ui_types.h"

// One entry of a caller's button table; a table ends with an entry whose id is -1.
struct MessageBoxButton {
    const char* label;  // an ampersand marks the mnemonic
    int id;             // the command id the button reports
    int isDefault;      // non-zero: the default push button
};

// Reserved ids inside a box.
inline constexpr int kCheckBoxId = 24576;
inline constexpr int kDetailsToggleId = 24577;
inline constexpr int kDetailsPaneId = 24578;
inline constexpr int kDetailsSeparatorId = 24579;
inline constexpr int kHelpButtonId = 9;

// Results beside the button ids.
inline constexpr int kTimeoutResult = 0x2000;
inline constexpr int kCheckedResultBit = 0x4000;

// String-table ids of the button texts.
inline constexpr unsigned kStrOk = 24576, kStrCancel = 24577, kStrHelp = 24578, kStrYes = 24579, kStrNo = 24580,
                          kStrContinue = 24581, kStrIgnoreContinue = 24582, kStrTryAgain = 24583, kStrRetry = 24584,
                          kStrHideDetails = 24585, kStrShowDetails = 24586;
// Adds the library's button texts to the string table where the program has none.
void RegisterDialogStrings();
std::string DialogString(unsigned id);

// One control of the template being built (style without the child and visible bits).
struct DialogItemSpec {
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t classAtom = 0x82;
    std::uint32_t style = 0;
    int id = -1;
    int iconNumber = 0;
    bool operator==(const DialogItemSpec&) const = default;
};

// What the sizing rules measure.
class BoxMeasurer {
public:
    virtual ~BoxMeasurer() = default;
    virtual platform::ui::BaseUnits baseUnits() = 0;           // of the measuring font
    virtual int averageCharWidth() = 0;                        // of the measuring font
    virtual int captionWidth(const std::string& caption) = 0;  // caption font, one line, no prefix
    virtual int captionButtonWidth() = 0;
    virtual int captionAverageCharWidth() = 0;
    virtual platform::ui::Size screenSize() = 0;
    // Measuring font, broken only at line breaks; with prefix, mnemonic marks are not measured.
    virtual platform::ui::Size textExtent(const std::string& text, bool prefix) = 0;
    virtual TextMeasurer& formattedText() = 0;
};

// The measurer on the screen and the library's fonts.
class ScreenBoxMeasurer : public BoxMeasurer {
public:
    ScreenBoxMeasurer();
    platform::ui::BaseUnits baseUnits() override { return units_; }
    int averageCharWidth() override;
    int captionWidth(const std::string& caption) override;
    int captionButtonWidth() override;
    int captionAverageCharWidth() override;
    platform::ui::Size screenSize() override;
    platform::ui::Size textExtent(const std::string& text, bool prefix) override;
    TextMeasurer& formattedText() override { return formatted_; }

private:
    QFont font_;
    platform::ui::BaseUnits units_;
    FontTextMeasurer formatted_;
};

// A box to build.
struct BoxRequest {
    std::string text;
    std::string caption;  // already resolved (never empty in a real call)
    unsigned type = 0;
    std::string checkBoxText;
    const MessageBoxButton* table = nullptr;  // a caller's table, or null for the standard set
    bool buttonRow = true;                    // false for the no-button forms
    bool modeless = false;
    std::uint32_t helpContext = 0;
    int iconId = 0;
    bool details = false;
    int detailsWidth = 0;
    int detailsHeight = 0;
};

struct BoxLayout {
    std::uint32_t style = 0;
    int cx = 0, cy = 0;
    bool hasFont = false;
    std::string fontFace;
    int fontPoints = 0;
    int icon = 0;
    int textW = 0, textH = 0;
    bool formatted = false;
    TextRunList runs;
    TextLineList lines;
    int buttonCount = 0;
    std::vector<DialogItemSpec> items;
};

// The number of entries of a caller's table before its end marker (bounded by maxEntries).
int CountTableButtons(const MessageBoxButton* table, int maxEntries = 0x7FFF);

BoxLayout LayoutMessageBox(const BoxRequest& request, BoxMeasurer& measurer);

// The binary in-memory template of a layout (one block; items on 4-byte boundaries).
std::vector<std::uint8_t> BuildDialogTemplate(const std::string& caption, const BoxLayout& layout);
