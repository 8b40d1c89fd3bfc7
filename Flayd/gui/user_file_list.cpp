/*
 * Implements the user-file list. It reads each cell from the description while rows are painted.
 * It passes menu, key and mouse actions to UserFileCommands on the current selection. It then
 * carries out the ListUpdate each command returns through Apply, which resizes or repaints rows,
 * refreshes the title and reports errors. The display mode and the column widths are read from the
 * editor profile and written back to it in the destructor. A row drag is recorded by the
 * begin-drag hook, started on the BeginDrag notification, and run from a zero-delay timer, with
 * cursor moves handed to the drop source while the loop runs.
 */
#include "Flayd/gui/user_file_list.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "Flayd/gui/add_user_file_entry_dlg.h"
#include "Flayd/gui/dvd_root_path.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/insert_position_dialog.h"
#include "Flayd/gui/list_number_text.h"
#include "Flayd/gui/list_progress.h"
#include "Flayd/gui/list_resources.h"
#include "common/shell/shell_select_path.h"
#include "platform/drives/path_convert.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/profile.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/wait_cursor.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

// The profile section that holds the display mode and each column's width under that column's
// widthKey.
constexpr const char* kSection = "UserFileList";
constexpr const char* kDisplayModeKey = "ListDisplayMode";

// One column's heading, text alignment, profile key for its width, and the smallest default width
// in pixels.
struct ColumnSpec {
    const char* heading{};
    Qt::Alignment alignment;
    const char* widthKey{};
    int defaultWidth{};
};

// A column's index picks its entry here, so the table's order must match the Column enum.
constexpr ColumnSpec kColumns[UserFileList::kColumnCount] = {
    {"#", Qt::AlignRight, "UserFileColOrder", 30},           {"File Name", Qt::AlignLeft, "UserFileColFileName", 200},
    {"Ext", Qt::AlignLeft, "UserFileColExtension", 50},      {"Size", Qt::AlignRight, "UserFileColFileSize", 70},
    {"Edited", Qt::AlignRight, "UserFileColHandEdited", 30}, {"Alignment", Qt::AlignRight, "UserFileColAlignment", 60},
};

// Room a header section needs beside its heading.
constexpr int kHeadingPadding = 16;

constexpr const char* kSelectDirectoryTitle = "Select directory";
constexpr const char* kErrorCaption = "Error";
constexpr const char* kCuttingText = "Cutting entries to buffer ...";
constexpr const char* kCutQuestion = "Cut Buffer not empty./nReplace with current selected entries?";
constexpr const char* kCutCaption = "Cut User File Entries";

}  // namespace

// The private drag format is registered once and kept in privateFormat for MakeUserFileDragData. A
// stored display mode that is not zero becomes 1 (hexadecimal), and zero stays 0 (decimal).
UserFileList::UserFileList(int controlId, Dialog* parent) : CListCtrlEx(controlId, parent), hostDialog_(parent) {
    privateFormat = registerClipboardFormat(kUserFileDragFormatName);
    dropSource.list = this;
    displayMode = EditorProfile().readInt(kSection, kDisplayModeKey, 1) != 0 ? 1 : 0;
    RegisterCommands();
}

// Widths are written only for columns the control actually holds. A list destroyed before Init,
// with no columns, writes only the display mode.
UserFileList::~UserFileList() {
    Profile& profile = EditorProfile();
    profile.writeInt(kSection, kDisplayModeKey, static_cast<std::uint32_t>(displayMode));
    for (int column = 0; column < kColumnCount && column < columnCount(); ++column)
        profile.writeInt(kSection, kColumns[column].widthKey, static_cast<std::uint32_t>(columnWidthAt(column)));
}

// Both paste commands share one update handler, which greys them out while there is no description
// or its cut buffer is empty.
void UserFileList::RegisterCommands() {
    onCommand(kCmdSelectAllUserFiles, [this](int) { OnSelectAll(); });
    onCommand(kCmdDisplayInHex, [this](int) { OnDisplayMode(1); });
    onCommand(kCmdDisplayInDecimal, [this](int) { OnDisplayMode(0); });
    onCommand(kCmdAddUserFile, [this](int) { OnAddUserFile(); });
    onCommand(kCmdAddUserFileDirectory, [this](int) { OnAddDirectory(); });
    onCommand(kCmdEditUserFile, [this](int) { OnEditUserFile(); });
    onCommand(kCmdUseActualFileSize, [this](int) { OnUseActualFileSize(); });
    onCommand(kCmdRemoveUserFile, [this](int) { OnRemoveUserFile(); });
    onCommand(kCmdRemoveAllUserFiles, [this](int) { OnRemoveAllUserFiles(); });
    onCommand(kCmdCutUserFiles, [this](int) { CutSelection(); });
    onCommand(kCmdPasteAfter, [this](int) { Paste(false); });
    onCommand(kCmdPasteBefore, [this](int) { Paste(true); });
    auto pasteUpdate = [this](CommandUi& ui) { ui.enable(descriptor && descriptor->GetCutBufferCount() > 0); };
    onUpdate(kCmdPasteAfter, pasteUpdate);
    onUpdate(kCmdPasteBefore, pasteUpdate);
}

// The drop target is attached to the host dialog, so drops are taken over the main window, not
// only over the list; with no host dialog no drop target is attached. A width stored in the
// profile wins over DefaultColumnWidth. The begin-drag hook only records the row, which OnNotify
// later hands to BeginDrag.
void UserFileList::Init() {
    dropTarget.list = this;
    dropTarget.window = hostDialog_;
    if (hostDialog_) attachDropTarget(hostDialog_, &dropTarget, this);
    setListStyle(listStyle() | lvs::Report);
    Profile& profile = EditorProfile();
    for (int column = 0; column < kColumnCount; ++column) {
        const ColumnSpec& c = kColumns[column];
        const QString heading = QString::fromLatin1(c.heading);
        const int width = static_cast<int>(
            profile.readInt(kSection, c.widthKey, static_cast<std::uint32_t>(DefaultColumnWidth(column, heading))));
        insertColumn(column, heading, width, c.alignment);
    }
    SetRowSelect(true);
    setBeginDragHook([this](int row) { dragRow_ = row; });
    setRowCount(descriptor ? descriptor->GetUserFileCount() : 0);
}

int UserFileList::DefaultColumnWidth(int column, const QString& heading) const {
    // The pixel widths are those of a smaller system font: a column is made wide enough for its
    // heading, and "#" for six digits, so that a list of 100,000 entries shows its numbers.
    const QFontMetrics metrics = header()->fontMetrics();
    // Example: "Alignment" with default 60 gets max(60, heading advance + 16), so a heading wider
    // than 44 pixels widens the column.
    int width = std::max(kColumns[column].defaultWidth, metrics.horizontalAdvance(heading) + kHeadingPadding);
    if (column == ColumnOrder) width = std::max(width, fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8);
    return width;
}

void UserFileList::UpdateTitle() {
    if (titleUpdater_) titleUpdater_();
}

void UserFileList::Refresh() {
    setRowCount(descriptor ? descriptor->GetUserFileCount() : 0);
    invalidateRows();
}

// Only ColumnClick and BeginDrag are consumed; any other code returns false and is left to the
// caller.
bool UserFileList::OnNotify(int code) {
    if (code == notify::ColumnClick) {
        OnColumnClick(clickedColumn());
        return true;
    }
    if (code == notify::BeginDrag) {
        BeginDrag(dragRow_);
        return true;
    }
    return false;
}

// Every call reuses the one buffer cellText_, so the returned pointer is good only until the next
// GetCellText call. With no description or a negative row, every column reads empty.
const char* UserFileList::GetCellText(int row, int column) {
    cellText_.clear();
    if (!descriptor || row < 0) return cellText_.c_str();
    const char* path = nullptr;
    const char* extension = nullptr;
    int length = 0;
    bool handEdited = false;
    int alignment = 0;
    char number[24];
    switch (column) {
        case ColumnOrder:
            // The order column counts from 1: row 0 shows "1".
            std::snprintf(number, sizeof number, "%d", row + 1);
            cellText_ = number;
            break;
        case ColumnFileName:
            descriptor->GetUserFile(row, &path, nullptr, nullptr, nullptr, nullptr);
            cellText_ = path ? path : "";
            break;
        case ColumnExtension:
            descriptor->GetUserFile(row, nullptr, &extension, nullptr, nullptr, nullptr);
            cellText_ = extension ? extension : "";
            break;
        case ColumnSize:
            descriptor->GetUserFile(row, nullptr, nullptr, &length, nullptr, nullptr);
            // Sizes of 2 GiB and more are sizes too: shown unsigned.
            cellText_ = ListNumberText(static_cast<std::uint32_t>(length), displayMode, false);
            break;
        case ColumnHandEdited:
            descriptor->GetUserFile(row, nullptr, nullptr, nullptr, &handEdited, nullptr);
            cellText_ = handEdited ? "Yes" : "No";
            break;
        case ColumnAlignment:
            descriptor->GetUserFile(row, nullptr, nullptr, nullptr, nullptr, &alignment);
            cellText_ = ListNumberText(static_cast<std::uint32_t>(alignment), displayMode, true);
            break;
        default: break;
    }
    return cellText_.c_str();
}

// The steps run in a fixed order. All rows are dropped first. Then the selected rows are deleted
// and as many are appended at the end. Then the count is set to the description's, and the rows
// are repainted and painted at once. The title is refreshed last before any error box, so the box
// appears over an updated list.
void UserFileList::Apply(const ListUpdate& update) {
    if (update.dropRows) removeAllRows();
    if (update.replaceSelected > 0) {
        DeleteSelectedRows();
        insertRows(rowCount(), update.replaceSelected);
    }
    if (update.rowCount) setRowCount(descriptor ? descriptor->GetUserFileCount() : 0);
    if (update.repaint) invalidateRows();
    if (update.paintNow) updateNow();
    if (update.title) UpdateTitle();
    if (!update.error.empty()) showMessageBox(this, update.error.c_str(), kErrorCaption, mb::Ok | mb::IconExclamation);
}

// The Selection takes ownership of the array GetSelectedIndices returns, and its count comes
// through the out parameter.
UserFileList::Selection UserFileList::TakeSelection() {
    Selection selected;
    selected.indices.reset(GetSelectedIndices(&selected.count));
    return selected;
}

// The update is applied whether or not the entry was accepted; only the result tells the caller.
bool UserFileList::AddEntry(const char* path, int length, bool handEdited, int alignment) {
    if (!descriptor) return false;
    const ListUpdate update = UserFileCommands(*descriptor).AddEntry(path, length, handEdited, alignment);
    Apply(update);
    return update.accepted;
}

// The row argument is not used: the command finds the entry by its path.
void UserFileList::UpdateEntry(int, const char* path, int length, int alignment) {
    if (!descriptor) return;
    Apply(UserFileCommands(*descriptor).UpdateEntry(path, length, alignment));
}

void UserFileList::OnSelectAll() { selectAllRows(); }

void UserFileList::OnDisplayMode(int mode) {
    displayMode = mode;
    EditorProfile().writeInt(kSection, kDisplayModeKey, static_cast<std::uint32_t>(displayMode));
    invalidateRows();
}

void UserFileList::OnAddUserFile() {
    const std::string root = NormalizedDvdRoot(descriptor);
    AddUserFileEntryDlg dialog(root.c_str(), this, -1, nullptr);
    dialog.doModal();
}

void UserFileList::OnEditUserFile() {
    // Past the rows there is nothing to edit: the dialog opens as the add form.
    const std::string root = NormalizedDvdRoot(descriptor);
    AddUserFileEntryDlg dialog(root.c_str(), this, currentItem(), nullptr);
    dialog.doModal();
}

// The chooser starts at the DVD root. Cancelling leaves the list untouched, and the chosen
// directory goes to the command together with the root.
void UserFileList::OnAddDirectory() {
    if (!descriptor) return;
    const std::string root = NormalizedDvdRoot(descriptor);
    ShellSelectPath chooser(root.c_str(), root.c_str());
    if (!chooser.Browse(this, kSelectDirectoryTitle)) return;
    Apply(UserFileCommands(*descriptor).AddDirectory(root, chooser.GetPath()));
}

void UserFileList::OnUseActualFileSize() { UseActualFileSize(currentItem()); }

// The row is passed on unchecked. The root may be null when the DVD root has no native path.
void UserFileList::UseActualFileSize(int row) {
    if (!descriptor) return;
    Apply(UserFileCommands(*descriptor).UseActualFileSize(row, RootOfThisTurn()));
}

// Caches one RealRoot for each turn of the event loop. The first request in a turn builds it and
// queues a zero-delay timer that clears it once control returns to the loop. Later requests reuse
// it unless the root path changed. In that case it is rebuilt without a second timer, since one is
// already pending. Example: three script commands with the same root resolve it once, and the next
// click finds the cache empty.
platform::confine::RealRoot* UserFileList::RootOfThisTurn() {
    const platform::NativePath native = platform::toNativePath(NormalizedDvdRoot(descriptor));
    if (!native) return nullptr;
    if (!rootOfThisTurn_ || rootOfThisTurn_->given() != native.path) {
        const bool dropping = rootOfThisTurn_.has_value();
        rootOfThisTurn_.emplace(native.path);
        if (!dropping) QTimer::singleShot(0, this, [this] { rootOfThisTurn_.reset(); });
    }
    return &*rootOfThisTurn_;
}

void UserFileList::OnRemoveUserFile() {
    if (!descriptor) return;
    WaitCursor wait;
    const Selection selected = TakeSelection();
    // rowCount() is passed along with the selection, so the command knows how many rows the list
    // shows.
    Apply(UserFileCommands(*descriptor).Remove(selected.rows(), rowCount()));
}

void UserFileList::OnRemoveAllUserFiles() {
    if (!descriptor) return;
    WaitCursor wait;
    Apply(UserFileCommands(*descriptor).RemoveAll());
}

void UserFileList::OnColumnClick(int column) {
    if (!descriptor) return;
    Apply(UserFileCommands(*descriptor).SortByColumn(column));
}

// The busy notifier brackets the whole run. The progress bar is forced to 100 and closed before
// Apply, so the dialog is gone before rows are redrawn or an error box appears.
void UserFileList::CutSelection() {
    if (!descriptor) return;
    WaitCursor wait;
    if (busyNotifier_) busyNotifier_(true);
    ListProgress progress(kCuttingText, this);
    const Selection selected = TakeSelection();
    bool first = true;
    const ListUpdate update =
        UserFileCommands(*descriptor).CutSelection(selected.rows(), [&progress, &first](int percent) {
            progress.SetPos(percent);
            // What waits is dispatched at once before the first cut, then now and then.
            if (first)
                progress.Pump();
            else
                progress.PumpSometimes();
            first = false;
        });
    progress.SetPos(100);
    progress.Close();
    Apply(update);
    if (busyNotifier_) busyNotifier_(false);
}

// Only Yes goes on; No and Cancel both keep the old cut buffer. An empty buffer is cut into
// without asking.
void UserFileList::OnCutKey() {
    if (descriptor && descriptor->GetCutBufferCount() > 0) {
        const int answer = showMessageBox(this, kCutQuestion, kCutCaption, mb::YesNoCancel | mb::IconQuestion);
        if (answer != IdYes) return;
    }
    CutSelection();
}

void UserFileList::Paste(bool before) {
    if (!descriptor) return;
    WaitCursor wait;
    Apply(UserFileCommands(*descriptor).Paste(currentItem(), before));
}

// With nothing cut the key does nothing. Any dialog result other than before or after pastes
// nothing.
void UserFileList::OnPasteKey() {
    if (!descriptor || descriptor->GetCutBufferCount() == 0) return;
    InsertPositionDialog dialog(nullptr);
    const int answer = dialog.doModal();
    if (answer == InsertPositionDialog::kBefore)
        Paste(true);
    else if (answer == InsertPositionDialog::kAfter)
        Paste(false);
}

// GetCellText's buffer is overwritten by the next call, so the path is copied into a QString at
// once. The data sits in a shared_ptr because the timer's lambda must be copyable and a unique_ptr
// is not; RunDrag takes the unique_ptr back out.
void UserFileList::BeginDrag(int row) {
    if (!descriptor || row < 0 || row >= rowCount()) return;
    const QString path = QString::fromUtf8(GetCellText(row, ColumnFileName));
    auto data = std::make_shared<std::unique_ptr<QMimeData>>(MakeUserFileDragData(privateFormat, path));
    // The loop runs once the notification has returned.
    QTimer::singleShot(0, this, [this, data, row] { RunDrag(std::move(*data), row); });
}

void UserFileList::RunDrag(std::unique_ptr<QMimeData> data, int) {
    // The loop starts once the notification has returned: a button let go meanwhile ends the drag
    // before it began (the loop would wait for a release that has come already).
    if (!data || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    // Magenta pixels of the picture become transparent, and the cursor sits 8 pixels right of and
    // below the picture's top-left corner.
    dragImage = std::make_unique<DragImage>(maskedPixmap(UserFileDragBitmap(), kDragMaskColour),
                                            QPoint(kDragHotSpot, kDragHotSpot));
    dragImage->window()->setWindowTitle(QString::fromLatin1(kUserFileDragFormatName));
    dragImageHidden = false;
    dragImage->showAt(QCursor::pos());
    // The loop owns the data from here on, whatever the outcome.
    runDrag(this, data.release(), Qt::MoveAction, [this](const QPoint& cursor) { dropSource.GiveFeedback(cursor); });
    // After the loop the picture is destroyed, every row is painted again and the title is
    // refreshed, since a drop during the loop may have reordered entries.
    dragImage->hide();
    dragImage.reset();
    invalidateRows();
    updateNow();
    UpdateTitle();
}

// Scrolling uses a hit test in viewport coordinates: 10 pixels down while the cursor is below the
// rows, 10 up while above. It runs even when there is no drag picture. The picture follows the
// cursor only inside the list. dragImageHidden makes the picture hide once on leaving and show
// again at the cursor on re-entry, rather than on every move.
void UserFileList::GiveFeedback(const QPoint& globalCursor) {
    const ReportHit hit = hitTest(viewport()->mapFromGlobal(globalCursor));
    if (hit.flags == ReportHit::Below)
        scrollByPixels(kDragScrollPixels);
    else if (hit.flags == ReportHit::Above)
        scrollByPixels(-kDragScrollPixels);
    // The list's window rectangle less a pixel at its left, top and bottom edges.
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    const QRect inside = window.adjusted(1, 1, 0, -1);
    if (!dragImage) return;
    if (inside.contains(globalCursor)) {
        if (dragImageHidden) {
            dragImageHidden = false;
            dragImage->showAt(globalCursor);
        }
        dragImage->moveTo(globalCursor);
    } else if (!dragImageHidden) {
        dragImageHidden = true;
        dragImage->hide();
    }
}

// target is a row position from the drop target, and what moves is the list's current selection.
void UserFileList::DropAt(int target) {
    if (!descriptor) return;
    WaitCursor wait;
    const Selection selected = TakeSelection();
    Apply(UserFileCommands(*descriptor).DropAt(target, selected.rows()));
}

// With no items in the menu resource no menu opens and null is returned.
QMenu* UserFileList::ShowContextMenu(const QPoint& globalPos) {
    const std::vector<MenuItem> items = menuResourcePopup(kUserFilePopupMenu, 0);
    if (items.empty()) return nullptr;
    return popupContextMenu(items, this, globalPos, this);
}

void UserFileList::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for from the keyboard opens at the mouse cursor, not at the event's position.
    ShowContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : QCursor::pos());
    event->accept();
}

// Delete without Ctrl removes, Ctrl+X cuts after asking, and Ctrl+V asks where to paste. Every
// key, handled or not, still goes on to the base class afterwards.
void UserFileList::keyPressEvent(QKeyEvent* event) {
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    if (event->key() == Qt::Key_Delete && !control) {
        OnRemoveUserFile();
    } else if (control && event->key() == Qt::Key_X) {
        OnCutKey();
    } else if (control && event->key() == Qt::Key_V) {
        OnPasteKey();
    }
    CListCtrlEx::keyPressEvent(event);
}

void UserFileList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first so the double click's own selection takes effect. Only the left
    // button then opens the edit dialog for the current row.
    CListCtrlEx::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The row the double click selected is the current one once it has been drawn.
    updateNow();
    OnEditUserFile();
}
