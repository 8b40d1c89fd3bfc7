// The user-file list's commands on the description, apart from the list's widget: add, edit, add a
// directory, the real size, remove, remove all, sort, cut, paste and the move of a drop. Each works
// on the description and, where it takes one, on a selection of row indices (ascending, as the
// list collects them), and answers what the list must do to show the outcome: the widget asks the
// user first (dialogs, choosers, questions), calls the command and carries out the answer.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/confine/real_root.h"

namespace flaydgui {

// What the list does after a command, in this order.
struct ListUpdate {
    // Every row leaves the control first (with them its selection and its current row).
    bool dropRows = false;
    // That many rows, the selected ones, leave the control and as many come back at its end: the
    // row count stays and nothing is selected.
    int replaceSelected = 0;
    // The row count becomes the description's user-file count.
    bool rowCount = false;
    // Every row is painted again; with paintNow at once.
    bool repaint = false;
    bool paintNow = false;
    // The main window's title (its modified mark) is refreshed.
    bool title = false;
    // A message for the user (empty for none), shown with the caption "Error" and the exclamation
    // icon.
    std::string error = {};
    // False when the command refused (AddEntry: a path in the list already, or one the description
    // does not take).
    bool accepted = true;

    bool operator==(const ListUpdate&) const = default;
};

// The message for a file whose size or path a layout file cannot hold, named by its full path.
std::string CannotBeHeldText(const std::string& fullPath);

// Called with the progress of a long command: 1 before its first step, then after every step up
// to 100.
using CommandProgress = std::function<void(int percent)>;

class UserFileCommands {
public:
    explicit UserFileCommands(DvdFileLayoutDescriptor& descriptor) : descriptor_(descriptor) {}

    // An entry of the path, unless the path is in the list already (compared without regard to
    // case): refused then, and nothing changes. Not accepted either when the description refuses
    // the entry (its file does not exist).
    ListUpdate AddEntry(const char* path, int length, bool handEdited, int alignment);
    // The entry of that path gets the length and the alignment and is marked hand-edited.
    ListUpdate UpdateEntry(const char* path, int length, int alignment);
    // The folder `chosen` (a path in the kit's form, null when there is none) and its whole tree,
    // below the normalised DVD root `root`; "Invalid directory" when there is none, when it does
    // not lie inside the root or when either path cannot be mapped to a native one.
    ListUpdate AddDirectory(const std::string& root, const char* chosen);
    // The entry of a row gets the size of its file and the hand-edit mark, its alignment kept;
    // nothing when it has that size already or the row is not there; "Failed to retrieve file
    // information" when the size cannot be read inside the DVD root, and "File <full path> cannot
    // be held in a layout file." when the file is larger than a layout file holds. `held`: see
    // FileSizeInDvdRoot.
    ListUpdate UseActualFileSize(int row, platform::confine::RealRoot* held = nullptr);
    // The entries of the selected rows, from the highest row down; when every row of the list
    // (rowCount of them) is selected, an empty list too, Remove All.
    ListUpdate Remove(std::span<const int> rows, int rowCount);
    // Every entry, without asking; the description counts as changed when it had entries.
    ListUpdate RemoveAll();
    // A click on the header of a column: File Name, Ext and Size sort by path, extension and length
    // (the same column again reverses the order); the others do nothing.
    ListUpdate SortByColumn(int column);
    // The selected entries go into the cut buffer in place of what it held, from the highest row
    // down, with the progress reported along the way.
    ListUpdate CutSelection(std::span<const int> rows, const CommandProgress& progress);
    // The cut entries come back, in their list order, before or after the entry of the current row;
    // nothing while there is no current row (-1), unless every entry was cut: then they are the
    // whole list again.
    ListUpdate Paste(int currentRow, bool before);
    // The selected entries move, in their order, in front of the entry of row `target` (the user-
    // file count: to the end).
    ListUpdate DropAt(int target, std::span<const int> rows);

private:
    DvdFileLayoutDescriptor& descriptor_;
};

}  // namespace flaydgui
