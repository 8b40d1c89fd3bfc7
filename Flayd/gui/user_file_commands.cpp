#include "Flayd/gui/user_file_commands.h"

#include <cstdint>
#include <optional>

#include "Flayd/gui/dvd_root_path.h"

namespace flaydgui {

namespace {

constexpr std::string_view kInvalidDirectoryText = "Invalid directory";
constexpr std::string_view kNoFileInfoText = "Failed to retrieve file information";

// The File Name, Ext and Size columns, whose numbers are the library's sort keys.
constexpr int kFirstSortColumn = 1;
constexpr int kLastSortColumn = 3;

// The row count follows the description, every row is painted again and the title refreshed.
ListUpdate Refreshed() {
    ListUpdate update;
    update.rowCount = true;
    update.repaint = true;
    update.title = true;
    return update;
}

ListUpdate Error(std::string_view text) {
    ListUpdate update;
    update.error = text;
    return update;
}

}  // namespace

std::string CannotBeHeldText(const std::string& fullPath) {
    return "File " + fullPath + " cannot be held in a layout file.";
}

ListUpdate UserFileCommands::AddEntry(const char* path, int length, bool handEdited, int alignment) {
    ListUpdate update;
    if (!path || descriptor_.FindUserFile(path, nullptr, nullptr, nullptr, nullptr)) {
        update.accepted = false;
        return update;
    }
    update.accepted = descriptor_.SetUserFile(path, length, handEdited, alignment);
    update.rowCount = true;
    update.title = true;
    return update;
}

ListUpdate UserFileCommands::UpdateEntry(const char* path, int length, int alignment) {
    ListUpdate update;
    if (!path) return update;
    descriptor_.SetUserFile(path, length, true, alignment);
    update.repaint = true;
    update.title = true;
    return update;
}

ListUpdate UserFileCommands::AddDirectory(const std::string& root, const char* chosen) {
    const std::optional<std::string> relative = chosen ? RelativeToDvdRoot(root, chosen) : std::nullopt;
    // A folder whose path the kit cannot hold, or one outside the root.
    if (!relative) return Error(kInvalidDirectoryText);
    // The library adds the directory's whole tree; the DVD root itself gives its whole tree.
    descriptor_.SetUserFile(relative->c_str(), 0, false, 0);
    return Refreshed();
}

ListUpdate UserFileCommands::UseActualFileSize(int row, platform::confine::RealRoot* held) {
    if (row < 0 || row >= descriptor_.GetUserFileCount()) return ListUpdate();
    const char* path = nullptr;
    int length = 0;
    int alignment = 0;
    descriptor_.GetUserFile(row, &path, nullptr, &length, nullptr, &alignment);
    const std::string entryPath = path ? path : "";
    const std::string root = NormalizedDvdRoot(&descriptor_);
    const std::optional<std::string> full = FullEntryPath(root, entryPath);
    const std::optional<std::uint64_t> size = full ? FileSizeInDvdRoot(root, *full, held) : std::nullopt;
    if (!size) return Error(kNoFileInfoText);
    // A size the layout file cannot hold is never entered cut to its low bits.
    if (!LayoutFileHoldsLength(*size)) return Error(CannotBeHeldText(*full));
    const int actual = static_cast<int>(static_cast<std::uint32_t>(*size));
    if (actual == length) return ListUpdate();
    descriptor_.SetUserFile(entryPath.c_str(), actual, true, alignment);
    return Refreshed();
}

ListUpdate UserFileCommands::Remove(std::span<const int> rows, int rowCount) {
    if (static_cast<int>(rows.size()) == rowCount) return RemoveAll();
    ListUpdate update = Refreshed();
    if (rows.empty()) return update;
    update.dropRows = true;
    // From the highest row down, so that each index still names the entry that was selected.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) descriptor_.RemoveUserFileAt(*row);
    return update;
}

ListUpdate UserFileCommands::RemoveAll() {
    // The library leaves the modified mark alone here: emptying a list is a change to save.
    const bool hadEntries = descriptor_.GetUserFileCount() > 0;
    descriptor_.RemoveAllUserFiles();
    if (hadEntries) descriptor_.SetModified(true);
    ListUpdate update = Refreshed();
    update.dropRows = true;
    return update;
}

ListUpdate UserFileCommands::SortByColumn(int column) {
    ListUpdate update;
    if (column < kFirstSortColumn || column > kLastSortColumn) return update;
    descriptor_.SortUserFiles(column);
    update.repaint = true;
    update.paintNow = true;
    update.title = true;
    return update;
}

ListUpdate UserFileCommands::CutSelection(std::span<const int> rows, const CommandProgress& progress) {
    descriptor_.ClearCutBuffer();
    if (progress) progress(1);
    const auto n = static_cast<long long>(rows.size());
    // From the highest row down, which keeps the remaining indices valid; the paste puts the
    // entries back in the order they had in the list.
    for (long long i = n - 1; i >= 0; --i) {
        descriptor_.CutUserFile(rows[static_cast<std::size_t>(i)]);
        if (progress) progress(100 - static_cast<int>(i * 100 / n));
    }
    ListUpdate update = Refreshed();
    update.dropRows = true;
    return update;
}

ListUpdate UserFileCommands::Paste(int currentRow, bool before) {
    int row = currentRow;
    // With every entry cut there is no row to paste at: the entries come back as the whole list.
    if (row < 0 && descriptor_.GetUserFileCount() == 0) row = 0;
    if (row < 0) return ListUpdate();
    descriptor_.PasteCutBuffer(row, before);
    return Refreshed();
}

ListUpdate UserFileCommands::DropAt(int target, std::span<const int> rows) {
    ListUpdate update;
    if (rows.empty()) return update;
    descriptor_.MoveUserFiles(target, rows.data(), static_cast<int>(rows.size()));
    update.replaceSelected = static_cast<int>(rows.size());
    update.repaint = true;
    return update;
}

}  // namespace flaydgui
