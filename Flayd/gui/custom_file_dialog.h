// The file chooser of the BB2 page and the add-user-file dialog: the layer's chooser confined to
// the DVD root, with the root shown as "DVD Root:". It opens at the root, goes up only while below
// it, creates no folder, takes no typed name and no Backspace, and gives only an existing file
// below the root.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/rooted_file_dialog.h"

class CustomFileDialog : public platform::ui::RootedFileDialog {
public:
    // filter: "description|patterns|" pairs ending in "|" ("All Files (*.*)|*.*||").
    CustomFileDialog(const char* rootPath, const char* filter, QWidget* parent);

    // After OK: the chosen file's path in the root's form, and its name with its extension.
    std::string GetPathName() const;
    std::string GetFileName() const;

    const std::string& DvdRoot() const { return dvdRoot; }

    // The (description, patterns) pairs of a filter text; a pair cut short by the end of the
    // text is dropped.
    static std::vector<std::pair<std::string, std::string>> ParseFilter(const char* filter);

    std::string dvdRoot;
};
