// "Add User File Entry" (template 144): adds user files one after another (the add form) or
// changes the length and alignment of one entry (the edit form, "Edit User File Entry"). A file is
// chosen below the DVD root with the root-confined chooser; its path goes into the list relative
// to the root. An entry whose size or alignment the user changed after choosing the file is
// marked hand-edited.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace platform::ui {
class NumEdit;
}
class UserFileList;

class AddUserFileEntryDlg : public platform::ui::Dialog {
public:
    // entry -1 gives the add form, a row of userFiles the edit form for that entry.
    AddUserFileEntryDlg(const char* dvdRoot, UserFileList* userFiles, int entry, QWidget* parent);
    // Writes the display modes of the two number fields to the profile.
    ~AddUserFileEntryDlg() override;

    // "..." : the chooser; the chosen file's path, size and a fresh start of the modified flags.
    void OnBrowse();
    // "Add More" (and the first step of "Add"): true when the entry was added.
    bool OnAddMore();
    // "Add" in the add form (closes only after a successful add), "Save" in the edit form.
    void OnAdd();

    platform::ui::NumEdit* SizeEdit() const { return sizeEdit; }
    platform::ui::NumEdit* AlignEdit() const { return alignEdit; }

    std::string dvdRoot;
    UserFileList* list = nullptr;
    int row = -1;
    bool handEdited = false;
    platform::ui::NumEdit* sizeEdit = nullptr;
    platform::ui::NumEdit* alignEdit = nullptr;

    using platform::ui::Dialog::onCommand;
    bool onCommand(int id, int code) override;

protected:
    bool onInitDialog() override;

private:
    bool EditForm() const { return row >= 0; }
    // Reports why an entry was not taken.
    void ReportRefused(const std::string& path);
};
