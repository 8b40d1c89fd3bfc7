/*
 * Builds the two popup menus and registers them, together with the four list dialog templates,
 * under the numbers in list_resources.h. Each menu is a single top-level entry whose child list
 * holds the items. Entries with id 0 and empty text stand between groups of commands.
 */
#include "Flayd/gui/list_resources.h"

#include "Flayd/gui/flayd_templates.h"
#include "platform/ui/resource_registry.h"

using namespace platform::ui;

namespace flaydgui {

namespace {

// Menu 139, "MainPopup": the user-file list's menu.
std::vector<MenuItem> userFilePopup() {
    // Display in Hex and Display in Decimal use the same command ids as the File Alignment menu.
    // The key names in the texts are text only, and each item's child list is empty.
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
    // The menu resource is one entry with id 0 named "MainPopup", holding the items above as its
    // children.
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

// Templates come from flayd_templates.cpp. They and the menus must be registered before any of
// them is loaded by number.
void RegisterListResources() {
    registerDialogTemplate(kAddFileAlignEntryTemplate, AddFileAlignEntryTemplate());
    registerDialogTemplate(kAddUserFileEntryTemplate, AddUserFileEntryTemplate());
    registerDialogTemplate(kInsertPositionTemplate, InsertPositionTemplate());
    registerDialogTemplate(kUserFileUpdateTemplate, UserFileUpdateTemplate());
    registerMenuResource(kUserFilePopupMenu, userFilePopup());
    registerMenuResource(kFileAlignPopupMenu, fileAlignPopup());
}

}  // namespace flaydgui
