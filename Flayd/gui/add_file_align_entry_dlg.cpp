/*
 * Puts one extension and alignment pair into a FileAlignList. Both edits are created only in
 * onInitDialog, so OnAddMore does nothing before then. Add More and Add both go through OnAddMore,
 * and the destructor saves the alignment field's display mode for the next opening.
 */
#include "Flayd/gui/add_file_align_entry_dlg.h"

#include "Flayd/gui/file_align_list.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/list_resources.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/num_edit.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kSection = "FileAlignPage";
constexpr const char* kModeKey = "FileAlignEntry";
constexpr const char* kDuplicateText = "File Extension already exist";
constexpr int kExtensionLength = 3;
constexpr int kAnyCharacter = 2;

}  // namespace

ExtensionEdit::ExtensionEdit(int controlId, Dialog* parent)
    : StringEdit(controlId, parent, QString(), kExtensionLength, kAnyCharacter) {}

bool ExtensionEdit::Refuses(QChar ch) {
    const char16_t c = ch.unicode();
    return c < 0x20 || c == 0x7F || c == '=' || c == '[' || c == ']' || c == '"';
}

bool ExtensionEdit::checkChar(int pos, QChar& ch) {
    // The refusal comes first, so the base class's any-character setting cannot let these through.
    if (Refuses(ch)) return false;
    return StringEdit::checkChar(pos, ch);
}

AddFileAlignEntryDlg::AddFileAlignEntryDlg(FileAlignList* alignList, unsigned alignment, QWidget* parent)
    : Dialog(kAddFileAlignEntryTemplate, parent), list(alignList), initialAlignment(alignment) {
    onCommand(kAlignAddMoreId, [this](int) { OnAddMore(); });
    // Add closes with IdOk even when OnAddMore refused a duplicate, once its message box is
    // dismissed.
    onCommand(kAlignAddId, [this](int) {
        OnAddMore();
        endDialog(IdOk);
    });
    onCommand(kAlignCancelId, [this](int) { endDialog(IdCancel); });
}

AddFileAlignEntryDlg::~AddFileAlignEntryDlg() { StoreDisplayMode(kSection, kModeKey, alignEdit); }

bool AddFileAlignEntryDlg::onInitDialog() {
    const bool focusFirst = Dialog::onInitDialog();
    // Starts at the alignment the caller passed and takes the whole 32-bit range. It is shown in
    // the mode stored under FileAlignPage, or in hex when none is stored.
    alignEdit = new NumEdit(kAlignValueId, this, initialAlignment, 0, 0xFFFFFFFFu,
                            StoredDisplayMode(kSection, kModeKey, kDisplayHex), 4);
    extensionEdit = new ExtensionEdit(kAlignExtensionId, this);
    return focusFirst;
}

std::string AddFileAlignEntryDlg::Extension() const {
    std::string extension = extensionEdit ? toKitText(extensionEdit->getData(false)) : std::string();
    // A field with no non-blank character, whether empty or three blanks, gives npos and so the
    // three-blank key; "ab " becomes "ab".
    const std::size_t last = extension.find_last_not_of(' ');
    if (last == std::string::npos) return std::string(kExtensionLength, ' ');
    extension.erase(last + 1);
    return extension;
}

bool AddFileAlignEntryDlg::OnAddMore() {
    if (!list || !extensionEdit || !alignEdit) return false;
    const bool added = list->AddEntry(Extension().c_str(), alignEdit->GetValue());
    if (!added) showMessageBox(this, kDuplicateText, "", mb::Ok);
    // Emptied after a refusal too, so the next extension is typed from scratch.
    extensionEdit->setData(QString());
    return added;
}
