// "Add File Alignment Entry" (template 143): an extension of up to three characters and its
// alignment, added to the File Alignment page's list. "Add More" keeps the dialog open for the
// next entry; "Add" closes it whether or not the entry was taken.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/string_edit.h"

namespace platform::ui {
class NumEdit;
}
class FileAlignList;

// The extension field: three characters of any kind except those that would break the layout
// file's alignment section (=, [, ], ") and control characters.
class ExtensionEdit : public platform::ui::StringEdit {
public:
    ExtensionEdit(int controlId, platform::ui::Dialog* parent);
    static bool Refuses(QChar ch);

protected:
    bool checkChar(int pos, QChar& ch) override;
};

class AddFileAlignEntryDlg : public platform::ui::Dialog {
public:
    AddFileAlignEntryDlg(FileAlignList* list, unsigned initialAlignment, QWidget* parent);
    // Writes the alignment field's display mode to the profile.
    ~AddFileAlignEntryDlg() override;

    // "Add More": the entry goes to the list (or "File Extension already exist"); the extension
    // field is emptied either way. True when the entry was added.
    bool OnAddMore();
    // The extension as it is added: the field's three characters, trailing blanks taken off a
    // non-blank one; an empty field is three blanks, the key of files without an extension.
    std::string Extension() const;

    FileAlignList* list = nullptr;
    unsigned initialAlignment = 0;
    ExtensionEdit* extensionEdit = nullptr;
    platform::ui::NumEdit* alignEdit = nullptr;

protected:
    bool onInitDialog() override;
};
