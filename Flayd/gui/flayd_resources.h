// The graphical layout editor's resource numbers: dialog templates, menus, commands, control ids and
// string-table texts, and the call that registers the editor's resources with the UI layer.
#pragma once

namespace flaydgui {

// Dialog templates.
inline constexpr int kMainDialogTemplate = 102;
inline constexpr int kGeneralPageTemplate = 129;
inline constexpr int kDiskIdPageTemplate = 130;
inline constexpr int kBB2PageTemplate = 132;
inline constexpr int kFileAlignPageTemplate = 133;

// Menus and icons.
inline constexpr int kMainMenu = 127;
inline constexpr int kMainIcon = 136;

// Commands of the main menu.
inline constexpr int kCmdFileNew = 57600;
inline constexpr int kCmdFileOpen = 57601;
inline constexpr int kCmdFileSave = 57603;
inline constexpr int kCmdFileSaveAs = 32790;
inline constexpr int kCmdFileVerify = 32793;
inline constexpr int kCmdRecentFileFirst = 57616;  // entry n is kCmdRecentFileFirst + n
inline constexpr int kCmdRecentFileLast = 57631;
inline constexpr int kCmdAppExit = 32771;
inline constexpr int kCmdHelpWindow = 32785;
inline constexpr int kCmdHelpTopics = 57667;
inline constexpr int kCmdAppAbout = 32772;
// The About item's command in the window's own menu (the system menu's About item elsewhere).
inline constexpr int kSysCmdAbout = 16;

// Controls of the main dialog (template 102).
inline constexpr int kHeaderTabId = 1000;
inline constexpr int kUserFileListId = 1001;
inline constexpr int kUserFilesGroupId = 1003;
inline constexpr int kDvdRootEditId = 1004;
inline constexpr int kDvdRootLabelId = 1005;
inline constexpr int kBrowseDvdRootId = 1047;
inline constexpr int kUpdateUserFilesId = 1048;
inline constexpr int kMarginFrameId = 1051;

// String-table texts.
inline constexpr unsigned kAboutMenuString = 101;   // "&About Flayd..."
inline constexpr unsigned kAppTitleString = 57344;  // the application title
inline constexpr unsigned kIdleString = 57345;      // "Press F1 for Help"

// The number of entries of the recent-file list.
inline constexpr int kRecentFileCount = 4;

// Registers the editor's templates, menus and texts (once per process; again is harmless).
void RegisterFlaydResources();

}  // namespace flaydgui
