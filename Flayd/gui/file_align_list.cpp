/*
 * Shows the description's file alignment table in a report list whose rows are counted from the
 * table, and whose cell texts are built on demand in GetCellText. AddEntry and RemoveAt change the
 * table first, then the rows, then send the change notice to the page. Adding from the menu opens
 * the add-entry dialog, seeded with the description's user alignment. Column widths are read from
 * the profile in Init and written back in the destructor.
 */
#include "Flayd/gui/file_align_list.h"

#include <QKeyEvent>

#include "Flayd/gui/add_file_align_entry_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/list_number_text.h"
#include "Flayd/gui/list_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/profile.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kSection = "FileAlignPage";
// The first key is spelt as the profile has always spelt it.
constexpr const char* kExtensionWidthKey = "FileAiignExtColWidth";
constexpr const char* kAlignmentWidthKey = "FileAlignSizColWidth";

}  // namespace

// The menu commands route to the handlers, with hexadecimal as mode 1 and decimal as mode 0.
FileAlignList::FileAlignList(int controlId, Dialog* page) : CListCtrlEx(controlId, page), page_(page) {
    onCommand(kCmdAddAlignmentEntry, [this](int) { OnAddAlignmentEntry(); });
    onCommand(kCmdRemoveAlignmentEntry, [this](int) { OnRemoveAlignmentEntry(); });
    onCommand(kCmdDisplayInHex, [this](int) { OnDisplayMode(1); });
    onCommand(kCmdDisplayInDecimal, [this](int) { OnDisplayMode(0); });
}

FileAlignList::~FileAlignList() {
    Profile& profile = EditorProfile();
    // A width is written only for a column that exists, so a list that was never initialised
    // writes nothing.
    if (columnCount() > 0) profile.writeInt(kSection, kExtensionWidthKey, static_cast<std::uint32_t>(columnWidthAt(0)));
    if (columnCount() > 1) profile.writeInt(kSection, kAlignmentWidthKey, static_cast<std::uint32_t>(columnWidthAt(1)));
}

void FileAlignList::Init() {
    setListStyle(listStyle() | lvs::Report);
    const Profile& profile = EditorProfile();
    insertColumn(0, QStringLiteral("File Extension"),
                 static_cast<int>(profile.readInt(kSection, kExtensionWidthKey, 100)), Qt::AlignLeft);
    insertColumn(1, QStringLiteral("Alignment"), static_cast<int>(profile.readInt(kSection, kAlignmentWidthKey, 100)),
                 Qt::AlignRight);
    SetRowSelect(true);
    // Without a description the list stays empty; a description set later shows only after Reload.
    if (descriptor) insertRows(0, descriptor->GetFileAlignmentCount());
}

void FileAlignList::Reload() {
    removeAllRows();
    if (descriptor) insertRows(0, descriptor->GetFileAlignmentCount());
    invalidateRows();
}

const char* FileAlignList::GetCellText(int row, int column) {
    // The text lives in a member so that the returned pointer stays valid until the next call;
    // rows outside the table give an empty text.
    cellText_.clear();
    if (!descriptor || row < 0 || row >= descriptor->GetFileAlignmentCount()) return cellText_.c_str();
    const char* extension = nullptr;
    int alignment = 0;
    descriptor->GetFileAlignment(row, &extension, &alignment);
    if (column == 0) {
        cellText_ = extension ? extension : "";
    } else {
        cellText_ = ListNumberText(static_cast<std::uint32_t>(alignment), displayMode, true);
    }
    return cellText_.c_str();
}

bool FileAlignList::AddEntry(const char* extension, unsigned alignment) {
    if (!descriptor || !extension) return false;
    // A duplicate extension is refused before any change, so neither the table nor the rows are
    // touched.
    if (descriptor->FindFileAlignment(extension, nullptr)) return false;
    descriptor->SetFileAlignment(extension, static_cast<int>(alignment));
    insertRows(rowCount(), 1);
    SendChangeNotice();
    return true;
}

bool FileAlignList::RemoveAt(int row) {
    // Rows are removed only when the library removed the entry, which keeps row indices equal to
    // table indices.
    if (!descriptor || !descriptor->RemoveFileAlignmentAt(row)) return false;
    removeRows(row, 1);
    SendChangeNotice();
    return true;
}

void FileAlignList::SendChangeNotice() {
    // Without a page the change is made with no notice.
    if (page_) page_->sendCommand(kFileAlignChangeNotice, notify::Clicked);
}

void FileAlignList::OnAddAlignmentEntry() {
    if (!descriptor) return;
    AddFileAlignEntryDlg dialog(this, static_cast<unsigned>(descriptor->GetUserAlign()), nullptr);
    dialog.doModal();
}

void FileAlignList::OnRemoveAlignmentEntry() {
    const int row = currentItem();
    if (row >= 0) RemoveAt(row);
}

void FileAlignList::OnDisplayMode(int mode) {
    // Any nonzero mode means hexadecimal; invalidateRows redraws the cells in the new form.
    displayMode = mode != 0 ? 1 : 0;
    invalidateRows();
}

void FileAlignList::keyPressEvent(QKeyEvent* event) {
    // Delete without Ctrl removes the current row, and the key is still passed on to the base
    // list.
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::ControlModifier)) OnRemoveAlignmentEntry();
    CListCtrlEx::keyPressEvent(event);
}
