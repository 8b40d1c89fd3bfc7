// "User Files Update Options" (template 148): how the user-file list is rebuilt from the DVD root,
// 0 Replace Files, 1 Append Files, 2 Undo File Edits. The choice of the last run is where the
// dialog opens; it is written back whatever the dialog's result.
#pragma once

#include "platform/ui/dialog.h"

class UserFileUpdateDlg : public platform::ui::Dialog {
public:
    enum Option { ReplaceFiles = 0, AppendFiles = 1, UndoFileEdits = 2 };

    explicit UserFileUpdateDlg(QWidget* parent);
    ~UserFileUpdateDlg() override;

    // After the modal loop: with OK the radio button then chosen, else the option it opened with.
    int GetOption() const { return option; }

    int option = ReplaceFiles;

protected:
    bool onInitDialog() override;
    void onOK() override;
};
