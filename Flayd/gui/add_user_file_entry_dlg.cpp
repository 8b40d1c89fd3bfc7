/*
 * Adds a file under the DVD root to a UserFileList or, in the edit form, changes one existing row.
 * onInitDialog creates the alignment and size fields and, when editing, loads the row from the
 * list's descriptor. OnBrowse picks a file, fills in its relative path and size and unlocks the
 * fields, while OnAdd and OnAddMore hand the fields to the list. Change notices seen in onCommand
 * enable the buttons, and the destructor saves both fields' display modes.
 */
#include "Flayd/gui/add_user_file_entry_dlg.h"

#include <optional>

#include "Flayd/gui/custom_file_dialog.h"
#include "Flayd/gui/dvd_root_path.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/list_resources.h"
#include "Flayd/gui/user_file_commands.h"
#include "Flayd/gui/user_file_list.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/num_edit.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kSection = "UserFileList";
constexpr const char* kAlignModeKey = "FileAlignEntry";
constexpr const char* kSizeModeKey = "FileSizeEntry";
constexpr const char* kEditTitle = "Edit User File Entry";
constexpr const char* kSaveLabel = "Save";
constexpr const char* kFilter = "All Files (*.*)|*.*||";
constexpr const char* kDuplicateText = "Duplicated Path name";
constexpr const char* kNoFileInfoText = "Failed to retrieve file information";
constexpr const char* kErrorCaption = "Error";
constexpr std::uint32_t kMaxValue = 0xFFFFFFFFu;

}  // namespace

AddUserFileEntryDlg::AddUserFileEntryDlg(const char* root, UserFileList* userFiles, int entry, QWidget* parent)
    : Dialog(kAddUserFileEntryTemplate, parent), dvdRoot(root ? root : ""), list(userFiles), row(entry) {
    onCommand(kEntryBrowseId, [this](int) { OnBrowse(); });
    onCommand(kEntryAddMoreId, [this](int) { OnAddMore(); });
    onCommand(kEntryAddId, [this](int) { OnAdd(); });
    onCommand(kEntryCancelId, [this](int) { endDialog(IdCancel); });
}

AddUserFileEntryDlg::~AddUserFileEntryDlg() {
    StoreDisplayMode(kSection, kAlignModeKey, alignEdit);
    StoreDisplayMode(kSection, kSizeModeKey, sizeEdit);
}

bool AddUserFileEntryDlg::onInitDialog() {
    const bool focusFirst = Dialog::onInitDialog();
    // Alignment defaults to 32 in hex and size to 0 in decimal, unless a mode is stored under
    // UserFileList; both take the full 32-bit range.
    alignEdit = new NumEdit(kEntryAlignmentId, this, 32, 0, kMaxValue,
                            StoredDisplayMode(kSection, kAlignModeKey, kDisplayHex), 1);
    sizeEdit =
        new NumEdit(kEntrySizeId, this, 0, 0, kMaxValue, StoredDisplayMode(kSection, kSizeModeKey, kDisplayDecimal), 1);
    // In the add form, the number fields and Add More stay locked until OnBrowse has found a file
    // the layout can hold.
    if (!EditForm()) {
        alignEdit->setEnabled(false);
        sizeEdit->setEnabled(false);
        enableItem(kEntryAddMoreId, false);
    } else {
        setWindowTitle(QString::fromLatin1(kEditTitle));
        showItem(kEntryBrowseId, false);
        showItem(kEntryAddMoreId, false);
        setItemText(kEntryAddId, QString::fromLatin1(kSaveLabel));
        const char* path = nullptr;
        int length = 0;
        int alignment = 0;
        // Only the row's path, length and alignment are read, and the other outputs are passed as
        // null. Without a descriptor, the fields show an empty path and zeros.
        if (list && list->Descriptor())
            list->Descriptor()->GetUserFile(row, &path, nullptr, &length, nullptr, &alignment);
        setItemText(kEntryPathId, fromKitText(path ? path : ""));
        sizeEdit->SetValue(static_cast<std::uint32_t>(length));
        alignEdit->SetValue(static_cast<std::uint32_t>(alignment));
    }
    // Last: filling the fields has enabled it through their change notices.
    enableItem(kEntryAddId, false);
    return focusFirst;
}

bool AddUserFileEntryDlg::onCommand(int id, int code) {
    // A change notice from any control unlocks both buttons, so editing a field after loading or
    // browsing is what makes Add, or Save, usable.
    if (code == notify::Changed) {
        enableItem(kEntryAddId, true);
        enableItem(kEntryAddMoreId, true);
    }
    return Dialog::onCommand(id, code);
}

void AddUserFileEntryDlg::OnBrowse() {
    CustomFileDialog chooser(dvdRoot.c_str(), kFilter, this);
    if (chooser.doModal() != IdOk) return;
    const std::string full = chooser.GetPathName();
    const std::optional<std::string> relative = RelativeToDvdRoot(dvdRoot, full);
    // The size of exactly that file (no name pattern); a path the kit cannot hold, or one that leads
    // out of the DVD root, is refused.
    const std::optional<std::uint64_t> size = relative && !relative->empty() && full.size() <= kMaxFullPathLength
                                                  ? FileSizeInDvdRoot(dvdRoot, full)
                                                  : std::nullopt;
    // An empty relative path is refused here along with a failed size lookup.
    if (!size) {
        showMessageBox(this, kNoFileInfoText, kErrorCaption, mb::Ok | mb::IconExclamation);
        return;
    }
    // A file whose size or path a layout file cannot hold is not offered for adding: its size would
    // be cut, its line would not read back.
    if (!LayoutFileHoldsLength(*size) || !LayoutFileHoldsPath(*relative)) {
        showMessageBox(this, CannotBeHeldText(full).c_str(), kErrorCaption, mb::Ok | mb::IconExclamation);
        return;
    }
    alignEdit->setEnabled(true);
    sizeEdit->setEnabled(true);
    enableItem(kEntryAddId, true);
    enableItem(kEntryAddMoreId, true);
    setItemText(kEntryPathId, fromKitText(relative->c_str()));
    // The cast follows the LayoutFileHoldsLength check. Clearing both modified flags after filling
    // the fields means OnAddMore treats only what the user types after browsing as hand-edited.
    sizeEdit->SetValue(static_cast<std::uint32_t>(*size));
    sizeEdit->setModified(false);
    alignEdit->setModified(false);
}

bool AddUserFileEntryDlg::OnAddMore() {
    if (!list) return false;
    // A change to either field since the last browse marks the entry as hand-edited for the list.
    handEdited = sizeEdit->isModified() || alignEdit->isModified();
    const std::string path = toKitText(itemText(kEntryPathId));
    const bool added = list->AddEntry(path.c_str(), static_cast<int>(sizeEdit->GetValue()), handEdited,
                                      static_cast<int>(alignEdit->GetValue()));
    // On refusal the fields stay filled, so the user can correct them.
    if (!added) {
        ReportRefused(path);
        return false;
    }
    // After a success the path is cleared and everything is locked again, so the next entry must
    // start with Browse.
    setItemText(kEntryPathId, QString());
    alignEdit->setEnabled(false);
    sizeEdit->setEnabled(false);
    enableItem(kEntryAddId, false);
    enableItem(kEntryAddMoreId, false);
    return true;
}

void AddUserFileEntryDlg::ReportRefused(const std::string& path) {
    DvdFileLayoutDescriptor* descriptor = list ? list->Descriptor() : nullptr;
    // The list only answers yes or no, so a path already in the descriptor is reported as a
    // duplicate and any other refusal as missing file information.
    if (descriptor && descriptor->FindUserFile(path.c_str(), nullptr, nullptr, nullptr, nullptr))
        showMessageBox(this, kDuplicateText, "", mb::Ok);
    else
        showMessageBox(this, kNoFileInfoText, kErrorCaption, mb::Ok | mb::IconExclamation);
}

void AddUserFileEntryDlg::OnAdd() {
    // Unlike the alignment dialog, the add form closes only when the entry was taken.
    if (!EditForm()) {
        if (OnAddMore()) endDialog(IdOk);
        return;
    }
    // The edit form updates its row in place and always closes; no hand-edited flag is passed
    // here.
    if (list)
        list->UpdateEntry(row, toKitText(itemText(kEntryPathId)).c_str(), static_cast<int>(sizeEdit->GetValue()),
                          static_cast<int>(alignEdit->GetValue()));
    endDialog(IdOk);
}
