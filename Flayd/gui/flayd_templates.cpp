/*
 * Builds the editor's dialog templates as DialogSpec tables in dialog units. Each template is a
 * makeFontDialog frame plus a list of makeControl entries. Three small helpers set the shared
 * shapes: modal dialogs with a caption and close box, captionless child header pages, and controls
 * forced hidden. Order inside each control list matters, because a ws::Group flag starts a new
 * group at that control. Static labels share id -1. Every other id must match the constant the
 * code uses to find that control.
 */
#include "Flayd/gui/flayd_templates.h"

#include "Flayd/gui/list_resources.h"

using namespace platform::ui;

namespace flaydgui {

namespace {

// A modal dialog with a caption and a close box.
DialogSpec modalSpec(const char* caption, int cx, int cy) {
    // Unlike MainDialogTemplate, this style has no Visible, minimize or maximize bits, so these
    // dialogs offer only the close box.
    return makeFontDialog(ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame, caption, cx, cy);
}

// A header page: a child window, not visible until placed.
DialogSpec pageSpec(int cx, int cy) { return makeFontDialog(ws::Child, "", cx, cy); }

// Takes the control by value so it can wrap a makeControl call inline. It returns the copy with
// Visible cleared; a control that already lacks Visible comes back unchanged.
ControlSpec hidden(ControlSpec c) {
    c.style &= ~ws::Visible;
    return c;
}

// Raw style bits OR'd into the main window's style next to the named ws and ds flags.
constexpr std::uint32_t kMinimizeBox = 0x00020000u;
constexpr std::uint32_t k3DLook = 0x4;
// Shared style of the editable fields: bordered, in the tab order, and scrolling sideways past the
// field's width. Fields that take hex letters add es::Uppercase on top of it.
constexpr std::uint32_t kEdit = ws::Border | ws::TabStop | es::AutoHScroll;

}  // namespace

// The control ids below equal kHeaderTabId, kUserFileListId, kUserFilesGroupId, kDvdRootEditId,
// kDvdRootLabelId, kBrowseDvdRootId, kUpdateUserFilesId and kMarginFrameId in flayd_resources.h.
// Changing a number here means changing it there too.
DialogSpec MainDialogTemplate() {
    DialogSpec spec = makeFontDialog(
        ws::Popup | ws::Visible | ws::Caption | ws::SysMenu | kMinimizeBox | ws::MaximizeBox | ds::ModalFrame | k3DLook,
        "KVX DVD File Layout Description Editor", 330, 289);
    // The hidden 1051 group box spans 2,3 to 321,117 and so encloses the tab control (8,11 to
    // 317,96). The visible User Files box (1003) spans y 124 to 282 and frames the root label, the
    // root field and the list below it.
    spec.controls = {
        makeControl(1000, ControlKind::TabHost, "Tab1", 8, 11, 309, 85, ws::TabStop),
        makeControl(1001, ControlKind::ReportList, "List1", 8, 167, 311, 110,
                    lvs::Report | lvs::OwnerData | lvs::ShowSelAlways | lvs::NoLabelWrap | ws::Border | ws::TabStop),
        makeControl(1003, ControlKind::Button, "User Files", 2, 124, 324, 158, bs::GroupBox),
        makeControl(1004, ControlKind::Edit, "", 8, 150, 310, 12, es::ReadOnly | es::AutoHScroll | ws::Border),
        makeControl(1005, ControlKind::Static, "DVD Root Directory:", 8, 138, 71, 8),
        makeControl(1047, ControlKind::Button, "...", 257, 137, 14, 12, ws::TabStop),
        makeControl(1048, ControlKind::Button, "Update", 271, 137, 47, 12, ws::TabStop),
        hidden(makeControl(1051, ControlKind::Button, "", 2, 3, 319, 114, bs::GroupBox)),
    };
    return spec;
}

// These ids must equal the constants at the top of general_tabbed_page.cpp: 1005 revision, 1006
// User Start, 1009 User Align, 1011 fill byte, 1002 END, 1003 BEG.
DialogSpec GeneralPageTemplate() {
    DialogSpec spec = pageSpec(253, 80);
    // END is listed before BEG and carries ws::Group, so the pair forms one radio group starting
    // at END even though BEG sits to its left. The read-only revision field also starts a group of
    // its own.
    spec.controls = {
        makeControl(1005, ControlKind::Edit, "", 57, 8, 38, 12, es::ReadOnly | ws::Border | ws::Group | ws::TabStop),
        makeControl(1006, ControlKind::Edit, "", 57, 21, 60, 12, kEdit),
        makeControl(1009, ControlKind::Edit, "", 57, 34, 60, 12, kEdit),
        makeControl(1011, ControlKind::Edit, "", 57, 47, 38, 12, kEdit),
        hidden(makeControl(1052, ControlKind::Button, "", 0, 0, 251, 79, bs::GroupBox)),
        makeControl(-1, ControlKind::Static, "File Revision:", 6, 11, 42, 8),
        makeControl(-1, ControlKind::Static, "Placement:", 6, 66, 35, 8),
        makeControl(-1, ControlKind::Static, "User Start:", 6, 23, 44, 8),
        makeControl(-1, ControlKind::Static, "User Align:", 6, 35, 34, 8),
        makeControl(-1, ControlKind::Static, "DVD Fill Byte:", 6, 49, 48, 8),
        makeControl(-1, ControlKind::Static, "(0x0 - 0xFF)", 110, 50, 41, 8),
        makeControl(1002, ControlKind::Button, "END", 92, 65, 31, 10, bs::AutoRadioButton | ws::Group),
        makeControl(1003, ControlKind::Button, "BEG", 58, 65, 30, 10, bs::AutoRadioButton | ws::TabStop),
    };
    return spec;
}

// OFF is listed first with ws::Group, so OFF and ON form one radio group. The Game ID and Company
// ID fields force upper case.
DialogSpec DiskIdPageTemplate() {
    DialogSpec spec = pageSpec(266, 75);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "Game ID:", 8, 8, 46, 8),
        makeControl(-1, ControlKind::Static, "Company ID:", 8, 21, 49, 8),
        makeControl(-1, ControlKind::Static, "Disk Number:", 8, 34, 48, 8),
        makeControl(-1, ControlKind::Static, "Game Version:", 8, 46, 46, 8),
        makeControl(-1, ControlKind::Static, "Streaming:", 163, 45, 33, 8),
        makeControl(-1, ControlKind::Static, "Game Name:", 8, 60, 41, 8),
        makeControl(1008, ControlKind::Button, "OFF", 231, 44, 29, 10, bs::AutoRadioButton | ws::Group),
        makeControl(1003, ControlKind::Button, "ON", 204, 44, 26, 10, bs::AutoRadioButton),
        makeControl(1009, ControlKind::Edit, "", 61, 5, 29, 12, kEdit | es::Uppercase),
        makeControl(1013, ControlKind::Edit, "", 61, 18, 29, 12, kEdit | es::Uppercase),
        makeControl(1015, ControlKind::Edit, "", 61, 31, 38, 12, kEdit),
        makeControl(1016, ControlKind::Edit, "", 61, 44, 38, 12, kEdit),
        makeControl(1017, ControlKind::Edit, "", 61, 58, 195, 12, kEdit),
        makeControl(-1, ControlKind::Static, "(Max 4 chars)", 113, 9, 46, 8),
        makeControl(-1, ControlKind::Static, "(Max 2 chars)", 113, 21, 47, 8),
        makeControl(-1, ControlKind::Static, "(0 - 255)", 113, 33, 32, 8),
        makeControl(-1, ControlKind::Static, "(0 - 255)", 113, 45, 30, 8),
    };
    return spec;
}

// Unlike the General page, this page takes its ids from list_resources.h. The read-only Game App
// field sits directly left of its "..." button (228,8).
DialogSpec BB2PageTemplate() {
    DialogSpec spec = pageSpec(253, 75);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "Game App:", 8, 10, 56, 8),
        makeControl(kGameAppEditId, ControlKind::Edit, "", 66, 8, 160, 12,
                    es::ReadOnly | es::AutoHScroll | ws::Border | ws::TabStop),
        makeControl(kGameAppBrowseId, ControlKind::Button, "...", 228, 8, 16, 12, ws::TabStop),
        makeControl(-1, ControlKind::Static, "FST Start:", 8, 27, 56, 8),
        makeControl(kFstStartEditId, ControlKind::Edit, "", 66, 25, 60, 12, kEdit),
        makeControl(-1, ControlKind::Static, "FST Max Length:", 8, 44, 56, 8),
        makeControl(kFstMaxLenEditId, ControlKind::Edit, "", 66, 42, 60, 12, kEdit),
        makeControl(-1, ControlKind::Static, "FST End Address:", 8, 61, 56, 8),
        makeControl(kFstEndEditId, ControlKind::Edit, "", 66, 59, 60, 12, kEdit),
    };
    return spec;
}

// One report list fills almost the whole 253 x 75 page, from 6,5 to 247,70, leaving a margin of
// about 5 units on each side.
DialogSpec FileAlignPageTemplate() {
    DialogSpec spec = pageSpec(253, 75);
    spec.controls = {
        makeControl(kFileAlignListId, ControlKind::ReportList, "List1", 6, 5, 241, 65,
                    lvs::Report | lvs::ShowSelAlways | ws::Border | ws::TabStop),
    };
    return spec;
}

// Add, Add More and Cancel have their own ids rather than IdOk and IdCancel. Add is the default
// push button, and the alignment field forces upper case for hex letters.
DialogSpec AddFileAlignEntryTemplate() {
    DialogSpec spec = modalSpec("Add File Alignment Entry", 196, 70);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "File Extension:", 10, 12, 52, 8),
        makeControl(kAlignExtensionId, ControlKind::Edit, "", 66, 10, 30, 12, kEdit),
        makeControl(-1, ControlKind::Static, "Alignment:", 10, 30, 52, 8),
        makeControl(kAlignValueId, ControlKind::Edit, "", 66, 28, 60, 12, kEdit | es::Uppercase),
        makeControl(kAlignAddId, ControlKind::Button, "Add", 15, 50, 50, 14, bs::DefPushButton | ws::TabStop),
        makeControl(kAlignAddMoreId, ControlKind::Button, "Add More", 73, 50, 50, 14, ws::TabStop),
        makeControl(kAlignCancelId, ControlKind::Button, "Cancel", 131, 50, 50, 14, ws::TabStop),
    };
    return spec;
}

// The id -1 group box is listed last and frames the three fields from 7,4 to 245,66. The button
// row sits below it at y 72.
DialogSpec AddUserFileEntryTemplate() {
    DialogSpec spec = modalSpec("Add User File Entry", 252, 94);
    spec.controls = {
        makeControl(kEntryPathId, ControlKind::Edit, "", 64, 14, 156, 12,
                    es::ReadOnly | es::AutoHScroll | ws::Border | ws::TabStop),
        makeControl(kEntryBrowseId, ControlKind::Button, "...", 222, 14, 16, 12, ws::TabStop),
        makeControl(kEntrySizeId, ControlKind::Edit, "", 64, 30, 70, 12, kEdit | es::Uppercase),
        makeControl(kEntryAlignmentId, ControlKind::Edit, "", 64, 46, 70, 12, kEdit | es::Uppercase),
        makeControl(kEntryAddId, ControlKind::Button, "Add", 41, 72, 50, 14, bs::DefPushButton | ws::TabStop),
        makeControl(kEntryAddMoreId, ControlKind::Button, "Add More", 101, 72, 50, 14, ws::TabStop),
        makeControl(kEntryCancelId, ControlKind::Button, "Cancel", 161, 72, 50, 14, ws::TabStop),
        makeControl(-1, ControlKind::Static, "File Pathname:", 14, 16, 48, 8),
        makeControl(-1, ControlKind::Static, "Size:", 14, 32, 48, 8),
        makeControl(-1, ControlKind::Static, "Alignment:", 14, 48, 48, 8),
        makeControl(-1, ControlKind::Button, "", 7, 4, 238, 62, bs::GroupBox),
    };
    return spec;
}

// Before is IdOk and the default push button, so Enter chooses it. After uses kInsertAfterId,
// which InsertPositionDialog turns into result 7, and Cancel is IdCancel.
DialogSpec InsertPositionTemplate() {
    DialogSpec spec = modalSpec("Insert Entries from buffer", 200, 58);
    spec.controls = {
        makeControl(-1, ControlKind::Static, "Insert entries Before or After the current seleted entry?", 10, 10, 180,
                    16),
        makeControl(IdOk, ControlKind::Button, "Before", 17, 36, 50, 14, bs::DefPushButton | ws::TabStop),
        makeControl(kInsertAfterId, ControlKind::Button, "After", 75, 36, 50, 14, ws::TabStop),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 133, 36, 50, 14, ws::TabStop),
    };
    return spec;
}

DialogSpec UserFileUpdateTemplate() {
    DialogSpec spec = modalSpec("User Files Update Options", 262, 146);
    const std::uint32_t radio = bs::AutoRadioButton | ws::TabStop;
    // Replace Files starts the radio group and Append and Undo join it. ws::Group on OK ends that
    // group, so OK and Cancel are not part of it. Each description label sits 12 units below its
    // button, indented to x 22.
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
        makeControl(IdOk, ControlKind::Button, "OK", 74, 124, 50, 14, bs::DefPushButton | ws::TabStop | ws::Group),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 138, 124, 50, 14, ws::TabStop),
    };
    return spec;
}

}  // namespace flaydgui
