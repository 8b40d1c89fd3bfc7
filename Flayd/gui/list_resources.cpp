#include "Flayd/gui/list_resources.h"

#include "platform/ui/resource_registry.h"

using namespace platform::ui;

namespace flaydgui {

namespace {

// A modal dialog in the editor's dialog font.
DialogSpec modalSpec(const char* caption, int cx, int cy) {
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    spec.caption = caption;
    spec.cx = cx;
    spec.cy = cy;
    return spec;
}

constexpr std::uint32_t kTab = ws::TabStop;
constexpr std::uint32_t kNumberEdit = ws::Border | ws::TabStop | es::AutoHScroll | es::Uppercase;

DialogSpec addFileAlignEntryTemplate() {
    DialogSpec spec = modalSpec("Add File Alignment Entry", 196, 70);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "File Extension:", 10, 12, 52, 8),
        makeControl(kAlignExtensionId, ControlKind::Edit, "", 66, 10, 30, 12, ws::Border | kTab | es::AutoHScroll),
        makeControl(-1, ControlKind::Static, "Alignment:", 10, 30, 52, 8),
        makeControl(kAlignValueId, ControlKind::Edit, "", 66, 28, 60, 12, kNumberEdit),
        makeControl(kAlignAddId, ControlKind::Button, "Add", 15, 50, 50, 14, bs::DefPushButton | kTab),
        makeControl(kAlignAddMoreId, ControlKind::Button, "Add More", 73, 50, 50, 14, kTab),
        makeControl(kAlignCancelId, ControlKind::Button, "Cancel", 131, 50, 50, 14, kTab),
    };
    return spec;
}

DialogSpec addUserFileEntryTemplate() {
    DialogSpec spec = modalSpec("Add User File Entry", 252, 94);
    spec.controls = {
        makeControl(kEntryPathId, ControlKind::Edit, "", 64, 14, 156, 12,
                    es::ReadOnly | es::AutoHScroll | ws::Border | kTab),
        makeControl(kEntryBrowseId, ControlKind::Button, "...", 222, 14, 16, 12, kTab),
        makeControl(kEntrySizeId, ControlKind::Edit, "", 64, 30, 70, 12, kNumberEdit),
        makeControl(kEntryAlignmentId, ControlKind::Edit, "", 64, 46, 70, 12, kNumberEdit),
        makeControl(kEntryAddId, ControlKind::Button, "Add", 41, 72, 50, 14, bs::DefPushButton | kTab),
        makeControl(kEntryAddMoreId, ControlKind::Button, "Add More", 101, 72, 50, 14, kTab),
        makeControl(kEntryCancelId, ControlKind::Button, "Cancel", 161, 72, 50, 14, kTab),
        makeControl(-1, ControlKind::Static, "File Pathname:", 14, 16, 48, 8),
        makeControl(-1, ControlKind::Static, "Size:", 14, 32, 48, 8),
        makeControl(-1, ControlKind::Static, "Alignment:", 14, 48, 48, 8),
        makeControl(-1, ControlKind::Button, "", 7, 4, 238, 62, bs::GroupBox),
    };
    return spec;
}

DialogSpec insertPositionTemplate() {
    DialogSpec spec = modalSpec("Insert Entries from buffer", 200, 58);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "Insert entries Before or After the current seleted entry?", 10, 10, 180,
                    16),
        makeControl(IdOk, ControlKind::Button, "Before", 17, 36, 50, 14, bs::DefPushButton | kTab),
        makeControl(kInsertAfterId, ControlKind::Button, "After", 75, 36, 50, 14, kTab),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 133, 36, 50, 14, kTab),
    };
    return spec;
}

DialogSpec userFileUpdateTemplate() {
    DialogSpec spec = modalSpec("User Files Update Options", 262, 146);
    const std::uint32_t radio = bs::AutoRadioButton | kTab;
    spec.controls = {
        makeControl(kUpdateReplaceId, ControlKind::Button, "Replace Files", 10, 8, 90, 10, radio | ws::Group),
        makeControl(-1, ControlKind::Static,
                    "Delete the existing userfiles list and replace with a new list built from the current DVDRoot.",
                    22, 20, 230, 16),
        makeControl(kUpdateAppendId, ControlKind::Button, "Append Files", 10, 42, 90, 10, radio),
        makeControl(-1, ControlKind::Static,
                    "Search the directory tree under DVDRoot and append un-included userfiles to the end of the "
                    "existing list.",
                    22, 54, 230, 16),
        makeControl(kUpdateUndoId, ControlKind::Button, "Undo File Edits", 10, 76, 90, 10, radio),
        makeControl(-1, ControlKind::Static,
                    "Replace all custom alignment and size values with default alignment and current actual size. "
                    "Set Edit to No. Retain existing userfiles list and file order.",
                    22, 88, 230, 24),
        makeControl(IdOk, ControlKind::Button, "OK", 74, 124, 50, 14, bs::DefPushButton | kTab | ws::Group),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 138, 124, 50, 14, kTab),
    };
    return spec;
}

// Menu 139, "MainPopup": the user-file list's menu.
std::vector<MenuItem> userFilePopup() {
    const std::vector<MenuItem> items = {
        {kCmdSelectAllUserFiles, QStringLiteral("Select All User Files"), {}},
        {kCmdDisplayInHex, QStringLiteral("Display in Hex"), {}},
        {kCmdDisplayInDecimal, QStringLiteral("Display in Decimal"), {}},
        {0, QString(), {}},
        {kCmdAddUserFile, QStringLiteral("Add User File"), {}},
        {kCmdAddUserFileDirectory, QStringLiteral("Add Directory of User Files"), {}},
        {0, QString(), {}},
        {kCmdEditUserFile, QStringLiteral("Edit User File Entry"), {}},
        {kCmdUseActualFileSize, QStringLiteral("Use Actual File Size"), {}},
        {kCmdRemoveUserFile, QStringLiteral("Remove User File"), {}},
        {kCmdRemoveAllUserFiles, QStringLiteral("Remove All User Files"), {}},
        {0, QString(), {}},
        {kCmdCutUserFiles, QStringLiteral("Cut Selected User Files   <Ctrl-X>"), {}},
        {kCmdPasteAfter, QStringLiteral("Paste After    <Ctrl-V>"), {}},
        {kCmdPasteBefore, QStringLiteral("Paste Before   <Ctrl-V>"), {}},
    };
    return {{0, QStringLiteral("MainPopup"), items}};
}

// Menu 141, "FileAlignPopup": the File Alignment page's menu.
std::vector<MenuItem> fileAlignPopup() {
    const std::vector<MenuItem> items = {
        {kCmdAddAlignmentEntry, QStringLiteral("Add Alignment Entry"), {}},
        {kCmdRemoveAlignmentEntry, QStringLiteral("Remove Alignment Entry"), {}},
        {kCmdDisplayInHex, QStringLiteral("Display in Hex"), {}},
        {kCmdDisplayInDecimal, QStringLiteral("Display in Decimal"), {}},
    };
    return {{0, QStringLiteral("FileAlignPopup"), items}};
}

}  // namespace

void RegisterListResources() {
    registerDialogTemplate(kAddFileAlignEntryTemplate, addFileAlignEntryTemplate());
    registerDialogTemplate(kAddUserFileEntryTemplate, addUserFileEntryTemplate());
    registerDialogTemplate(kInsertPositionTemplate, insertPositionTemplate());
    registerDialogTemplate(kUserFileUpdateTemplate, userFileUpdateTemplate());
    registerMenuResource(kUserFilePopupMenu, userFilePopup());
    registerMenuResource(kFileAlignPopupMenu, fileAlignPopup());
}

}  // namespace flaydgui
