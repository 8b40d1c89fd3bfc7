// The main window's list of the description's user files (control 1001): one row per entry, the
// cell texts read from the description while rows are painted, so the list costs the same at any
// entry count. Its context menu (menu 139) and keys add, edit, remove and reorder entries; a click
// on the File Name, Ext or Size header sorts; sizes and alignments show in hexadecimal or decimal.
// Rows move by dragging them inside the list and by cut and paste through the description's cut
// buffer.
//
// The commands on the description are UserFileCommands' (user_file_commands.h); the list asks the
// user what a command needs, calls it on its selection and shows what the command answers. It
// keeps its row count in step with the description through Refresh and its commands' answers;
// after each change that can mark the description modified it has the main window's title
// refreshed (the title updater its owner sets).
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Flayd/gui/user_file_commands.h"
#include "Flayd/gui/user_file_drag.h"
#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/ui/command_target.h"
#include "platform/ui/list_ctrl_ex.h"

namespace platform::ui {
class DragImage;
class Profile;
}  // namespace platform::ui

class UserFileList : public platform::ui::CListCtrlEx, public platform::ui::CommandTarget {
public:
    // The columns.
    enum Column { ColumnOrder, ColumnFileName, ColumnExtension, ColumnSize, ColumnHandEdited, ColumnAlignment };
    static constexpr int kColumnCount = 6;

    // Takes over the dialog's list control `controlId`; the display mode comes from the profile.
    UserFileList(int controlId, platform::ui::Dialog* parent);
    // Writes the display mode and the column widths to the profile.
    ~UserFileList() override;

    // The drop target on the list's window (the main window), report view, the six columns with
    // their profile widths, whole-row drawing, the row count of the description.
    void Init();
    void SetDescriptor(DvdFileLayoutDescriptor* d) { descriptor = d; }
    DvdFileLayoutDescriptor* Descriptor() const { return descriptor; }
    // What refreshes the main window's title (its modified mark).
    void SetTitleUpdater(std::function<void()> updater) { titleUpdater_ = std::move(updater); }
    // What hears that an operation under the list's progress dialog begins (true) and ends.
    void SetBusyNotifier(std::function<void(bool)> notifier) { busyNotifier_ = std::move(notifier); }
    void UpdateTitle();

    // Row count := the description's user-file count; every row painted again.
    void Refresh();
    // A notification of the list control (ColumnClick, BeginDrag); true when it was handled.
    bool OnNotify(int code);

    // Adds an entry unless its path is in the list already (compared without regard to case);
    // false when it is, or when the description refuses it (its file does not exist).
    bool AddEntry(const char* path, int length, bool handEdited, int alignment);
    // The entry of that path gets the length and alignment and the hand-edit mark.
    void UpdateEntry(int row, const char* path, int length, int alignment);

    // The commands of the menu and keys.
    void OnSelectAll();
    void OnDisplayMode(int mode);
    void OnAddUserFile();
    void OnAddDirectory();
    void OnEditUserFile();
    void OnUseActualFileSize();
    // The real size for one row (nothing for a row that is not there).
    void UseActualFileSize(int row);
    void OnRemoveUserFile();
    void OnRemoveAllUserFiles();
    void OnColumnClick(int column);
    // Cut and paste (the menu commands; the keys ask first).
    void CutSelection();
    void OnCutKey();
    void Paste(bool before);
    void OnPasteKey();

    // Drag and drop: the drag of a row begins (its data goes to RunDrag once the notification has
    // returned), the loop runs, the selection moves to a row position.
    void BeginDrag(int row);
    void RunDrag(std::unique_ptr<QMimeData> data, int row);
    void DropAt(int target);
    // Feedback while a drag runs: auto-scroll above and below the list, the drag picture hidden
    // outside it.
    void GiveFeedback(const QPoint& globalCursor);

    const char* GetCellText(int row, int column) override;

    // 1 hexadecimal, 0 decimal display of the Size and Alignment columns.
    int displayMode = 1;
    DvdFileLayoutDescriptor* descriptor = nullptr;
    // The drag state.
    unsigned privateFormat = 0;
    std::unique_ptr<platform::ui::DragImage> dragImage;
    bool dragImageHidden = false;
    UserFileListDropSource dropSource;
    UserFileListDropTarget dropTarget;

    // The menu the list shows (menu 139, its first pop-up) with the Paste entries greyed while the
    // cut buffer is empty; for tests the menu is returned, open.
    QMenu* ShowContextMenu(const QPoint& globalPos);

    using platform::ui::CommandTarget::onCommand;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The selection snapshot as GetSelectedIndices hands it out (null when nothing is selected).
    struct Selection {
        std::unique_ptr<int[]> indices;
        int count = 0;
        std::span<const int> rows() const { return {indices.get(), static_cast<std::size_t>(count)}; }
    };
    Selection TakeSelection();
    // Carries out what a command answered.
    void Apply(const flaydgui::ListUpdate& update);
    void RegisterCommands();
    // The width of a column when the profile holds none.
    int DefaultColumnWidth(int column, const QString& heading) const;
    // The DVD root held to for the commands of one turn of the event loop: a run of commands (a
    // script's, say) resolves the tree once, and the next action of the user resolves it anew.
    platform::confine::RealRoot* RootOfThisTurn();
    // The main window (the list's dialog).
    platform::ui::Dialog* hostDialog_ = nullptr;
    std::optional<platform::confine::RealRoot> rootOfThisTurn_;
    std::function<void()> titleUpdater_;
    std::function<void(bool)> busyNotifier_;
    std::string cellText_;
    int dragRow_ = -1;
};
