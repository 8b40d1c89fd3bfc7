// The main window's commands on the DVD root and the user files as a whole: choosing the DVD root,
// rebuilding the user-file list from it, and verifying the description against the disc tree.
#include <string>

#include "Flayd/gui/dvd_root_path.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "Flayd/gui/user_file_update_dlg.h"
#include "common/kit_registry_names.h"
#include "common/registry_helpers.h"
#include "common/shell/shell_select_path.h"
#include "dialogs/message_box.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/wait_cursor.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kChooserTitle = "Select DVD Root directory";
constexpr const char* kRootChangedQuestion =
    "A different directory is selected for DVD Root directory. User files list will be deleted.\nDo you want to "
    "continue?";
constexpr const char* kRootChangedCaption = "DVD Root Changed";
constexpr const char* kInvalidDirectoryText = "Invalid directory";
constexpr const char* kErrorCaption = "Error";
constexpr const char* kVerifyCaption = "Verify";
// The verify report lists one "- " line per set bit, in this order.
constexpr int kVerifyBits[] = {LayoutStatusDvdRoot, LayoutStatusAppLoaderPath, LayoutStatusGameAppPath,
                               LayoutStatusGameAppNotListed, LayoutStatusUserFile};
// Caps the failing user-file paths listed in the details.
constexpr int kMaxDetailPaths = 10;
constexpr int kDetailsWidth = 300;
constexpr int kDetailsHeight = 100;

// The chooser's root: the drive letter of the mounted DVD drive, when the kit has one, and its root.
std::string DriveRoot() {
    char key[kRegistryNameBufferSize];
    char value[kRegistryNameBufferSize];
    LoadKitRegistryName(IDS_REG_KIT_KEY, key, sizeof key);
    LoadKitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, value, sizeof value);
    char letter[kRegistryBufferSize] = {};
    // Returns an empty root when the kit key or the drive letter value cannot be read, or when the
    // letter is empty. Only the first character is used, so a letter E gives "E:\".
    if (!ReadRegistryString(platform::Hive::Machine, key, value, letter) || letter[0] == '\0') return std::string();
    return std::string(1, letter[0]) + ":\\";
}

}  // namespace

void FlaydDlg::OnBrowseDvdRoot() {
    if (!descriptor) return;
    StoreViews();
    const std::string root = DriveRoot();
    const std::string initial = NormalizedDvdRoot(descriptor);
    // The chooser opens at the current DVD root. With no drive root found, it gets null for its
    // root.
    ShellSelectPath chooser(initial.c_str(), root.empty() ? nullptr : root.c_str());
    if (!chooser.Browse(this, kChooserTitle)) return;
    const char* chosen = chooser.GetPath();
    // A cancelled chooser, a null path or the current folder leaves everything as it was, without
    // asking.
    if (!chosen || SameFolder(chosen, initial)) return;
    const int answer =
        showMessageBox(this, kRootChangedQuestion, kRootChangedCaption, mb::YesNoCancel | mb::IconQuestion);
    // Only Yes goes on; No and Cancel both keep the old root and its user files.
    if (answer != IdYes) return;
    setItemText(kDvdRootEditId, fromKitText(chosen));
    descriptor->SetDvdRoot(chosen);
    // The edit box and the descriptor take the new root first. The user files are then all
    // removed, and the list and title are refreshed to show the empty state.
    descriptor->RemoveAllUserFiles();
    if (userFileList) userFileList->Refresh();
    UpdateTitle();
}

void FlaydDlg::OnUpdateUserFiles() {
    if (!descriptor) return;
    UserFileUpdateDlg dialog(nullptr);
    // Anything but OK returns before StoreViews, so the descriptor is not touched.
    if (dialog.doModal() != IdOk) return;
    StoreViews();
    // Starts true, so the default branch, whose result goes unchecked, counts as a success and
    // marks the description modified.
    bool scanned = true;
    {
        WaitCursor wait;
        switch (dialog.GetOption()) {
            case UserFileUpdateDlg::ReplaceFiles:
                scanned = descriptor->ReplaceUserFiles(nullptr, nullptr, nullptr);
                break;
            case UserFileUpdateDlg::AppendFiles:
                scanned = descriptor->AppendUserFiles(nullptr, nullptr, nullptr);
                break;
            default: descriptor->UndoFileEdits(nullptr, nullptr, nullptr); break;
        }
        // The list is rebuilt: a change to save (the library's scans leave the mark alone).
        if (scanned) descriptor->SetModified(true);
        // Also after a failed scan: a Replace may have emptied the list already.
        if (userFileList) userFileList->Refresh();
        UpdateTitle();
    }
    // Shown after the wait cursor's scope has ended, so the normal cursor is back over the message
    // box.
    if (!scanned) showMessageBox(this, kInvalidDirectoryText, kErrorCaption, mb::Ok | mb::IconExclamation);
}

void FlaydDlg::OnFileVerify() {
    if (!descriptor) return;
    std::string text;
    std::string details;
    // Kept outside the scope so the result can pick the kind of message box after the wait cursor
    // is gone.
    int mask = 0;
    {
        WaitCursor wait;
        mask = descriptor->Verify();
        for (int bit : kVerifyBits) {
            if (!(mask & bit)) continue;
            text += "- ";
            text += descriptor->GetErrorText(bit, false);
            text += "\n";
        }
        // With no bit set the loop added nothing, and the text is just the library's text for
        // status 0.
        if (mask == 0) {
            text = descriptor->GetErrorText(0, false);
            text += "\n";
        }
        if (mask & LayoutStatusUserFile) {
            // The first failing user files, in list order.
            int listed = 0;
            for (int i = 0; i < descriptor->GetUserFileCount(); ++i) {
                // A nonzero result from CheckUserFile marks a failing file.
                if (descriptor->CheckUserFile(i, 0) == 0) continue;
                const char* path = nullptr;
                descriptor->GetUserFile(i, &path, nullptr, nullptr, nullptr, nullptr);
                // A null path still adds an empty line.
                details += path ? path : "";
                details += "\r\n";
                // "..." is appended as soon as the tenth path is in, whether or not more files
                // fail. Twelve failing files give ten paths and "...".
                if (++listed == kMaxDetailPaths) {
                    details += "...\r\n";
                    break;
                }
            }
        }
    }
    // Without user-file failures a plain box shows the text. Otherwise a box with a 300x100
    // details area also lists the paths.
    if (!(mask & LayoutStatusUserFile)) {
        ShowMessageBox(text.c_str(), kVerifyCaption, mb::IconInformation, nullptr, nullptr, -1, -1, 0);
        return;
    }
    int detailsShown = 0;
    ShowDetailsMessageBox(text.c_str(), kVerifyCaption, details.c_str(), kDetailsWidth, kDetailsHeight, &detailsShown,
                          mb::IconInformation, nullptr, nullptr, -1, -1, 0);
}
