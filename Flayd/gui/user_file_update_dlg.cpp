/*
 * Keeps the chosen user-file update option across runs. The constructor reads it from the profile,
 * onInitDialog checks the matching radio button, onOK takes the checked one, and the destructor
 * writes the option back.
 */
#include "Flayd/gui/user_file_update_dlg.h"

#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/list_resources.h"
#include "platform/ui/profile.h"

using namespace flaydgui;

namespace {

constexpr const char* kSection = "UserFileUpdateDlg";
constexpr const char* kOptionKey = "UserFileUpdateOption";
// A button's index in this array equals its Option value, which both loops rely on.
constexpr int kRadios[] = {kUpdateReplaceId, kUpdateAppendId, kUpdateUndoId};

}  // namespace

UserFileUpdateDlg::UserFileUpdateDlg(QWidget* parent) : Dialog(kUserFileUpdateTemplate, parent) {
    const std::uint32_t stored = EditorProfile().readInt(kSection, kOptionKey, ReplaceFiles);
    // stored is unsigned, so any value above 2 falls back to Replace Files.
    option = stored <= UndoFileEdits ? static_cast<int>(stored) : ReplaceFiles;
}

UserFileUpdateDlg::~UserFileUpdateDlg() {
    EditorProfile().writeInt(kSection, kOptionKey, static_cast<std::uint32_t>(option));
}

bool UserFileUpdateDlg::onInitDialog() {
    const bool focusFirst = Dialog::onInitDialog();
    for (int i = 0; i < 3; ++i) setChecked(kRadios[i], i == option);
    return focusFirst;
}

void UserFileUpdateDlg::onOK() {
    // If no radio button is checked, option keeps the value it opened with.
    for (int i = 0; i < 3; ++i)
        if (isChecked(kRadios[i])) option = i;
    Dialog::onOK();
}
