// The installer's folder chooser: a path box that follows a list of folders and takes a typed
// path, OK and Cancel. A typed folder that does not exist is created after the user agrees.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/dialog.h"

namespace kvx_custom {

// Control ids of the chooser's template.
inline constexpr int kChooserTemplate = 1536;
inline constexpr int kCurrentDirBox = 1088;
inline constexpr int kFileNameBox = 1152;
inline constexpr int kPathBox = 1012;
inline constexpr int kFolderList = 1121;

// Creates the directory with all missing parents (both '/' and '\' separate; a drive-form path
// goes through the drive table). True only when the directory itself was created; an existing one
// gives false with `error` clear, a failure false with its cause in `error`.
bool CreatePathRecursive(const std::string& path, std::error_code& error);

platform::ui::DialogSpec ChooserTemplate();

class DirectoryChooser : public platform::ui::Dialog {
public:
    // `initialDirectory` empty or not a directory: the current directory. `title` empty: the
    // template's caption.
    DirectoryChooser(QWidget* owner, const std::string& initialDirectory, const std::string& title);

    // Runs the chooser; the chosen folder as typed or listed, or nothing.
    std::optional<std::string> Choose();

    // The folder the list shows (native, absolute) and the folders it lists, in order.
    const std::string& currentFolder() const { return current_; }
    std::vector<std::string> listedFolders() const;
    // Opens the folder of a list row (as a double click does).
    void openRow(int row);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onOK() override;
    void onCancel() override;

private:
    void showFolder(const std::string& folder);

    QWidget* owner_;
    std::string current_;
    std::vector<std::string> rows_;  // the native folder of each list row
    std::optional<std::string> chosen_;
};

}  // namespace kvx_custom
