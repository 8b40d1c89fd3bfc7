// Plain types and numbers shared by the UI layer and its users: rectangles in the kit's form
// (right and bottom exclusive), window and control style bits as dialog templates carry them,
// command ids and notification codes.
#pragma once

#include <cstdint>

class QWidget;

namespace platform::ui {

// A window of the UI layer as the kit's code passes it around (null for "no window").
using WindowHandle = QWidget*;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// Window styles (the high word) and dialog styles, as a dialog template stores them.
namespace ws {
inline constexpr std::uint32_t Popup = 0x80000000u;
inline constexpr std::uint32_t Child = 0x40000000u;
inline constexpr std::uint32_t Visible = 0x10000000u;
inline constexpr std::uint32_t Disabled = 0x08000000u;
inline constexpr std::uint32_t Caption = 0x00C00000u;
inline constexpr std::uint32_t Border = 0x00800000u;
inline constexpr std::uint32_t VScroll = 0x00200000u;
inline constexpr std::uint32_t HScroll = 0x00100000u;
inline constexpr std::uint32_t SysMenu = 0x00080000u;
inline constexpr std::uint32_t ThickFrame = 0x00040000u;
inline constexpr std::uint32_t Group = 0x00020000u;
inline constexpr std::uint32_t TabStop = 0x00010000u;
inline constexpr std::uint32_t MaximizeBox = 0x00010000u;  // same bit as TabStop, on a top window
}  // namespace ws

namespace ds {
inline constexpr std::uint32_t SysModal = 0x02;
inline constexpr std::uint32_t SetFont = 0x40;
inline constexpr std::uint32_t ModalFrame = 0x80;
inline constexpr std::uint32_t Center = 0x800;
}  // namespace ds

// Button styles (low nibble: the kind).
namespace bs {
inline constexpr std::uint32_t TypeMask = 0x0F;
inline constexpr std::uint32_t PushButton = 0x0;
inline constexpr std::uint32_t DefPushButton = 0x1;
inline constexpr std::uint32_t CheckBox = 0x2;
inline constexpr std::uint32_t AutoCheckBox = 0x3;
inline constexpr std::uint32_t RadioButton = 0x4;
inline constexpr std::uint32_t GroupBox = 0x7;
inline constexpr std::uint32_t AutoRadioButton = 0x9;
inline constexpr std::uint32_t OwnerDraw = 0xB;
}  // namespace bs

// Static styles.
namespace ss {
inline constexpr std::uint32_t TypeMask = 0x1F;
inline constexpr std::uint32_t Left = 0x0;
inline constexpr std::uint32_t Center = 0x1;
inline constexpr std::uint32_t Right = 0x2;
inline constexpr std::uint32_t Icon = 0x3;
inline constexpr std::uint32_t LeftNoWordWrap = 0xC;
inline constexpr std::uint32_t EtchedHorz = 0x10;
inline constexpr std::uint32_t NoPrefix = 0x80;
}  // namespace ss

// Edit styles.
namespace es {
inline constexpr std::uint32_t Right = 0x2;
inline constexpr std::uint32_t Multiline = 0x4;
inline constexpr std::uint32_t Uppercase = 0x8;
inline constexpr std::uint32_t Lowercase = 0x10;
inline constexpr std::uint32_t AutoVScroll = 0x40;
inline constexpr std::uint32_t AutoHScroll = 0x80;
inline constexpr std::uint32_t ReadOnly = 0x800;
inline constexpr std::uint32_t WantReturn = 0x1000;
}  // namespace es

// List-view styles of a report list.
namespace lvs {
inline constexpr std::uint32_t Report = 0x1;
inline constexpr std::uint32_t SingleSel = 0x4;
inline constexpr std::uint32_t ShowSelAlways = 0x8;
inline constexpr std::uint32_t NoLabelWrap = 0x80;
inline constexpr std::uint32_t OwnerDrawFixed = 0x400;
inline constexpr std::uint32_t OwnerData = 0x1000;
inline constexpr std::uint32_t NoSortHeader = 0x8000;
}  // namespace lvs

// Standard command ids.
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
inline constexpr int IdHelp = 9;

// Notification codes that arrive with a control's id as commands.
namespace notify {
inline constexpr int Clicked = 0;          // push button, check box, radio button
inline constexpr int SetFocus = 0x0100;    // edit gained the focus
inline constexpr int KillFocus = 0x0200;   // edit lost the focus
inline constexpr int Changed = 0x0300;     // edit text changed (every change, programmatic too)
inline constexpr int SelChange = 0x0401;   // list selection changed
inline constexpr int TabChanged = 0x0402;  // tab host: another tab became current
inline constexpr int DoubleClick = 0x0403;
inline constexpr int SpinUp = 0x0404;       // spin button stepped up
inline constexpr int SpinDown = 0x0405;     // spin button stepped down
inline constexpr int ColumnClick = 0x0406;  // report list: a column header was clicked
inline constexpr int BeginDrag = 0x0407;    // report list: the user started dragging a row
}  // namespace notify

// Message-box type bits (button set, icon, default button, system modal).
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned AbortRetryIgnore = 0x2;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned RetryCancel = 0x5;
inline constexpr unsigned ButtonMask = 0xF;
inline constexpr unsigned IconStop = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconExclamation = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefButton1 = 0x000;
inline constexpr unsigned DefButton2 = 0x100;
inline constexpr unsigned DefButton3 = 0x200;
inline constexpr unsigned DefButton4 = 0x300;
inline constexpr unsigned DefMask = 0xF00;
inline constexpr unsigned SystemModal = 0x1000;
}  // namespace mb

// Numbers of the system icons a template or a box names.
inline constexpr int IconStopId = 32513;
inline constexpr int IconQuestionId = 32514;
inline constexpr int IconExclamationId = 32515;
inline constexpr int IconInformationId = 32516;

}  // namespace platform::ui
