// Dialog templates: the typed form that C++ tables write, and the binary in-memory form
// (little-endian words, UTF-16 texts, items on 4-byte boundaries) that a component may build in
// memory. Both describe a dialog in dialog units; Dialog (dialog.h) builds widgets from either.
//
// Binary layout: style u32, extended style u32, item count u16, x, y, cx, cy i16, menu, class,
// caption, then with the set-font style the point size u16 and the face; each item on a 4-byte
// boundary: style u32, extended style u32, x, y, cx, cy i16, id u16, class, title, creation-data
// size u16 (and that data). Menu, class and title are either 0x0000 (none), 0xFFFF followed by a
// number, or a zero-terminated UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// Predefined class atoms of the binary form.
inline constexpr std::uint16_t kAtomButton = 0x80;
inline constexpr std::uint16_t kAtomEdit = 0x81;
inline constexpr std::uint16_t kAtomStatic = 0x82;
inline constexpr std::uint16_t kAtomListBox = 0x83;
inline constexpr std::uint16_t kAtomScrollBar = 0x84;
inline constexpr std::uint16_t kAtomComboBox = 0x85;

// The layer's own control classes go into the binary form by these names.
inline constexpr const char* kClassMaskEdit = "KitMaskEdit";
inline constexpr const char* kClassSpinButton = "KitSpinButton";
inline constexpr const char* kClassReportList = "KitReportList";
inline constexpr const char* kClassTabHost = "KitTabHost";
inline constexpr const char* kClassProgressBar = "KitProgressBar";

enum class ControlKind {
    Button,
    Edit,
    Static,
    ListBox,
    ScrollBar,
    ComboBox,
    MaskEdit,
    SpinButton,
    ReportList,
    TabHost,
    ProgressBar,
    Unknown,  // a class name the layer does not know (kept in className)
};

struct ControlSpec {
    int id = -1;  // 16 bits in the binary form; -1 for controls that report nothing
    ControlKind kind = ControlKind::Static;
    std::string text;      // the title (UTF-8) unless titleOrdinal is set
    int titleOrdinal = 0;  // non-zero: the title is this resource number (an icon), not a text
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;  // complete style, child and visible bits included
    std::uint32_t exStyle = 0;
    std::string className;  // for Unknown
    bool operator==(const ControlSpec&) const = default;
};

struct DialogSpec {
    std::uint32_t style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontFace;  // used with the set-font style
    int fontPoints = 0;
    std::vector<ControlSpec> controls;
    bool operator==(const DialogSpec&) const = default;
};

// A control of a typed table: child and visible are added to the style given.
ControlSpec makeControl(int id, ControlKind kind, std::string text, int x, int y, int cx, int cy,
                        std::uint32_t style = 0);

// A dialog of no controls yet in the kit's dialog font, 8-point "MS Sans Serif": the set-font
// style is added to the style given.
DialogSpec makeFontDialog(std::uint32_t style, std::string caption, int cx, int cy);

// Writes the binary form. Texts are converted from UTF-8 to UTF-16 whole (no length limit).
std::vector<std::uint8_t> writeDialogTemplate(const DialogSpec& spec);

// Reads the binary form back; std::nullopt when the bytes are truncated or malformed. Every read
// is bounded by size; texts end at their terminator, which must lie inside the block.
std::optional<DialogSpec> parseDialogTemplate(const std::uint8_t* data, std::size_t size);
inline std::optional<DialogSpec> parseDialogTemplate(const std::vector<std::uint8_t>& bytes) {
    return parseDialogTemplate(bytes.data(), bytes.size());
}

}  // namespace platform::ui
