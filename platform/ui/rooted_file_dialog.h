// The layer's chooser confined to a root directory, for files or for folders. It is a dialog of
// the layer's own, not the toolkit's file dialog: the root in a read-only field, the current
// folder's path above a list of the folder's entries (a synchronous listing, folders first, each
// group sorted by name without regard to case), an up button that works only below the root, a
// read-only name field, OK and Cancel (and, for files, the type filter). Nothing in it creates,
// renames or deletes anything, no path can be typed, Backspace does not go up, and the process's
// current directory is never changed.
//
// It cannot leave the root: it only ever goes into an entry it listed or back up to the root, and
// a starting folder is taken only when it lies inside the root, compared component by component
// on normalised paths. A symbolic link is listed only when, with its links followed, it leads to
// something inside the root (platform/confine/real_root.h); one that leads out is not listed, and
// a starting folder is taken only as deep as it stays inside. A listed link is a path of its own:
// choosing it (or a file below a linked folder) gives the path below the root, never where the
// link points.
//
// Paths come and go in the root's form: a root in drive form ("E:\Games\Root") is listed through
// the drive table and chosen paths come back in drive form with backslashes; a native root gives
// native paths. Names that cannot be written in the kit's path form (holding a backslash) are not
// listed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui {

// Control ids of the chooser's template.
namespace rooted_chooser {
inline constexpr int RootLabel = 1091;
inline constexpr int RootField = 1004;
inline constexpr int UpButton = 40961;
inline constexpr int FolderText = 1054;
inline constexpr int List = 1120;
inline constexpr int NameLabel = 1090;
inline constexpr int NameField = 1152;
inline constexpr int TypeLabel = 1089;
inline constexpr int TypeCombo = 1136;
}  // namespace rooted_chooser

class RootedFileDialog : public Dialog {
public:
    enum class Mode { Files, Folders };

    // `root` empty: the whole file system ("/"). `rootLabel` empty: "Root:".
    RootedFileDialog(Mode mode, const std::string& title, const std::string& root, QWidget* parent = nullptr,
                     const std::string& rootLabel = std::string());

    // (description, patterns) pairs, patterns separated by ';' ("*.*" and "*" take every file).
    void setFilters(const std::vector<std::pair<std::string, std::string>>& filters);
    // Where the chooser opens: that folder when it lies inside the root (as far as it exists),
    // else the root.
    void setInitialDirectory(const std::string& directory);

    // Runs the chooser modally; the chosen path in the root's form, or nothing after Cancel.
    std::optional<std::string> run();

    // The state, for the chooser's users and tests.
    std::string currentFolder() const;  // in the root's form
    bool atRoot() const { return below_.empty(); }
    std::vector<std::string> listedNames() const;
    bool selectEntry(const std::string& name);
    // Opens a listed folder (false for anything else).
    bool enterFolder(const std::string& name);
    void goUp();
    std::optional<std::string> chosenPath() const { return chosen_; }

    // The root-form path of a folder below the root.
    std::string pathFor(const std::vector<std::string>& components) const;

    static DialogSpec makeTemplate(Mode mode, const std::string& title, const std::string& rootLabel);
    // Whether a file name matches a filter's patterns (ASCII case folded; '*' and '?').
    static bool matchesFilter(const std::string& name, const std::string& patterns);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onOK() override;

private:
    struct Entry {
        std::string name;
        bool folder;
    };
    std::string nativeFolder() const;
    void relist();
    void showSelection();
    int selectedRow() const;
    void activate(int row);
    void choose(const std::vector<std::string>& components);

    Mode mode_;
    std::string rootText_;    // as given (the form of every path shown and returned)
    std::string nativeRoot_;  // what is listed; empty when the root cannot be mapped
    bool driveForm_ = false;
    std::vector<std::string> below_;  // the current folder's components below the root
    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, std::string>> filters_;
    int filter_ = 0;
    std::optional<std::string> chosen_;
};

}  // namespace platform::ui
