// Resource numbers of the editor's lists, their dialogs and pages: templates, menus, commands and
// control ids, and the call that registers those resources with the UI layer.
#pragma once

namespace flaydgui {

// Dialog templates.
inline constexpr int kAddFileAlignEntryTemplate = 143;
inline constexpr int kAddUserFileEntryTemplate = 144;
inline constexpr int kInsertPositionTemplate = 145;
inline constexpr int kUserFileUpdateTemplate = 148;

// Menus ("MainPopup", "FileAlignPopup") and the drag picture.
inline constexpr int kUserFilePopupMenu = 139;
inline constexpr int kFileAlignPopupMenu = 141;
inline constexpr int kUserFileDragBitmap = 146;

// Commands of the user-file list's menu and keys.
inline constexpr int kCmdSelectAllUserFiles = 32796;
inline constexpr int kCmdDisplayInHex = 60002;
inline constexpr int kCmdDisplayInDecimal = 60003;
inline constexpr int kCmdAddUserFile = 60000;
inline constexpr int kCmdAddUserFileDirectory = 40002;
inline constexpr int kCmdEditUserFile = 32791;
inline constexpr int kCmdUseActualFileSize = 40003;
inline constexpr int kCmdRemoveUserFile = 60001;
inline constexpr int kCmdRemoveAllUserFiles = 32794;
inline constexpr int kCmdCutUserFiles = 32789;
inline constexpr int kCmdPasteAfter = 32787;
inline constexpr int kCmdPasteBefore = 32788;

// Commands of the File Alignment page's menu, and the list's change notice to its page.
inline constexpr int kCmdAddAlignmentEntry = 60004;
inline constexpr int kCmdRemoveAlignmentEntry = 60005;
inline constexpr int kFileAlignChangeNotice = 1124;

// The File Alignment page's list (template 133).
inline constexpr int kFileAlignListId = 1026;

// The BB2 page (template 132).
inline constexpr int kGameAppEditId = 1022;
inline constexpr int kFstStartEditId = 1023;
inline constexpr int kFstMaxLenEditId = 1024;
inline constexpr int kFstEndEditId = 1025;
inline constexpr int kGameAppBrowseId = 1049;

// "Add File Alignment Entry" (143).
inline constexpr int kAlignAddMoreId = 1032;
inline constexpr int kAlignAddId = 1033;
inline constexpr int kAlignCancelId = 1034;
inline constexpr int kAlignExtensionId = 1035;
inline constexpr int kAlignValueId = 1036;

// "Add User File Entry" (144).
inline constexpr int kEntryAlignmentId = 1038;
inline constexpr int kEntryBrowseId = 1040;
inline constexpr int kEntryPathId = 1041;
inline constexpr int kEntrySizeId = 1042;
inline constexpr int kEntryAddId = 1044;
inline constexpr int kEntryAddMoreId = 1045;
inline constexpr int kEntryCancelId = 1046;

// "Insert Entries from buffer" (145): Before is the OK button, Cancel the Cancel button.
inline constexpr int kInsertAfterId = 1056;

// "User Files Update Options" (148).
inline constexpr int kUpdateReplaceId = 1061;
inline constexpr int kUpdateAppendId = 1062;
inline constexpr int kUpdateUndoId = 1063;

// Registers the templates and menus above (again is harmless).
void RegisterListResources();

}  // namespace flaydgui
