// A number field on the masked edit, for the editor's dialogs and header pages: one unsigned 32-bit number, shown in
// hexadecimal ("0x" and one position per hex digit of the maximum) or in decimal (one position per decimal digit of the
// maximum), kept inside a range after each edit, with a spin control inside its right edge and a context menu (menu
// 140) that switches the radix. The number is the text: GetValue parses it whenever asked (an empty field is 0; a
// decimal text above 0xFFFFFFFF counts as 0xFFFFFFFF). Typing, keys, paste, cut and clear are followed by the range
// step: above the maximum the field becomes the maximum, below the minimum the minimum; then the spin control's copy
// becomes the field's value. A click into the field first shows the spin control's copy again.
//
// While a NumEdit rebuilds its mask its parent window's user value is StoreBlockedMark, so that a
// page's store ignores the change notices of the rebuild.
#pragma once

#include <cstdint>

#include "platform/ui/command_target.h"
#include "platform/ui/controls.h"
#include "platform/ui/mask_edit.h"

namespace platform::ui {

inline constexpr int StoreBlockedMark = 511;
// The spin control's id, the radix menu and its commands.
inline constexpr int kNumSpinId = 0x12345;
inline constexpr int kNumEditMenuId = 140;
inline constexpr int kDisplayInHexCommand = 60002;
inline constexpr int kDisplayInDecimalCommand = 60003;
// Display modes.
inline constexpr int kDisplayHex = 1;
inline constexpr int kDisplayDecimal = 2;

class NumEdit;

// The arrows of one NumEdit: a child of the field, 30 pixels wide, inside its right edge. Each
// press of the mouse button on an arrow steps the value once, saturating at the limits it was
// made with, and shows it in the field.
class NumSpinCtrl : public SpinButton {
public:
    static constexpr int kWidth = 30;

    NumSpinCtrl(NumEdit* buddy, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t step);
    // Makes the arrows a child of the field, widens the field by their width and puts them
    // inside its right edge, on top.
    void CreateInBuddy();
    std::uint32_t GetValue() const { return value_; }
    // Writes the copy; the field is not touched.
    void SetValue(std::uint32_t value) { value_ = value; }
    std::uint32_t minimum() const { return minimum_; }
    std::uint32_t maximum() const { return maximum_; }

    // One click on an arrow: the copy steps up or down (saturating) and the field shows it.
    void stepValue(bool up);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    NumEdit* buddy_;
    std::uint32_t value_;
    std::uint32_t minimum_;
    std::uint32_t maximum_;
    std::uint32_t step_;
};

class NumEdit : public MaskEdit, public CommandTarget {
public:
    // Takes over the dialog's edit control `controlId`, makes the spin control, then sets the
    // range, the display mode and the value, in that order. Display mode 1 is hexadecimal, every
    // other value decimal.
    NumEdit(int controlId, Dialog* parent, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum,
            int displayMode, std::uint32_t step);

    // Stores the limits and rebuilds the mask (which empties the field). The spin control keeps
    // the limits it was made with.
    virtual void SetRange(std::uint32_t minimum, std::uint32_t maximum);
    // 0 or the mode in force: nothing changes. Another mode switches the radix: the field's number
    // is shown again in the new radix (an empty field stays empty). Returns the mode in force.
    int SetDisplayMode(int mode);
    // Shows the value ("%X" or "%u", left-aligned) and sets the spin control's copy; not clamped.
    void SetValue(std::uint32_t value);
    std::uint32_t GetValue() const;

    std::uint32_t minimum() const { return minimum_; }
    std::uint32_t maximum() const { return maximum_; }
    int displayMode() const { return displayMode_; }
    bool isHex() const { return displayMode_ == kDisplayHex; }
    NumSpinCtrl* spin() const { return spin_; }

    // The mask for a maximum and a display mode.
    static QString maskFor(std::uint32_t maximum, int displayMode);

    void handleChar(QChar ch) override;
    void handleKeyDown(QKeyEvent* event) override;
    void handlePaste(QClipboard::Mode mode = QClipboard::Clipboard) override;
    void handleCut() override;
    void handleClear() override;

protected:
    // Hex positions take 0-9 and A-F (a-f become capitals unless the field has the lower-case
    // style); decimal positions take digits.
    bool checkChar(int pos, QChar& ch) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildMask();
    void rangeStep();
    // The field's number, not clamped to 32 bits (saturating above them).
    std::uint64_t fieldValue() const;

    std::uint32_t minimum_ = 0;
    std::uint32_t maximum_ = 0;
    int displayMode_ = kDisplayHex;
    NumSpinCtrl* spin_ = nullptr;
};

}  // namespace platform::ui
