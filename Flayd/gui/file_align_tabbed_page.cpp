/*
 * Shows the description's file-alignment table in a FileAlignList and sends the page's four
 * commands (add, remove, hex, decimal) to that list. onInitDialog fills the list and reads its
 * radix from the profile. A change notice from the list, once the page is initialised and no Load
 * is running, calls Store. Store writes the radix back, realigns the description and refreshes the
 * main window's views and title. The context menu sends its commands to the list when the click
 * lands on the list or any widget inside it, and to the page otherwise.
 */
#include "Flayd/gui/file_align_tabbed_page.h"

#include <QContextMenuEvent>

#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/list_resources.h"
#include "platform/ui/profile.h"
#include "platform/ui/resource_registry.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kDisplayModeKey = "FileAlignList";

}  // namespace

FileAlignTabbedPage::FileAlignTabbedPage(FlaydDlg* mainDlg) : TabbedDialog(kFileAlignPageTemplate, mainDlg) {
    list = new FileAlignList(kFileAlignListId, this);
    // The list edits the main window's description directly; without a main window it has none.
    list->descriptor = mainDlg ? mainDlg->descriptor : nullptr;
    onCommand(kCmdAddAlignmentEntry, [this](int) { list->OnAddAlignmentEntry(); });
    onCommand(kCmdRemoveAlignmentEntry, [this](int) { list->OnRemoveAlignmentEntry(); });
    onCommand(kCmdDisplayInHex, [this](int) { list->OnDisplayMode(1); });
    onCommand(kCmdDisplayInDecimal, [this](int) { list->OnDisplayMode(0); });
}

// The qualified call runs this class's Store, so the radix and the realignment are saved once more
// as the page goes.
FileAlignTabbedPage::~FileAlignTabbedPage() { FileAlignTabbedPage::Store(); }

bool FileAlignTabbedPage::onInitDialog() {
    TabbedDialog::onInitDialog();
    list->Init();
    // A stored 0 selects decimal; any other value, and a missing key (default 1), selects hex.
    list->displayMode = EditorProfile().readInt(kProfileSection, kDisplayModeKey, 1) == 0 ? 0 : 1;
    initialized = true;
    return true;
}

void FileAlignTabbedPage::Store() {
    if (!list) return;
    // Any nonzero mode is written as 1, so the profile only ever holds 0 or 1.
    EditorProfile().writeInt(kProfileSection, kDisplayModeKey, list->displayMode != 0 ? 1u : 0u);
    DvdFileLayoutDescriptor* d = mainDlg ? mainDlg->descriptor : nullptr;
    if (!d) return;
    // The profile write above happens even when there is no description; only the realignment and
    // refresh need one.
    d->ApplyFileAlignment(false);
    mainDlg->RefreshViews();
    mainDlg->UpdateTitle();
}

void FileAlignTabbedPage::Load() {
    loading = true;
    if (list) list->Reload();
    FinishLoad();
}

bool FileAlignTabbedPage::onCommand(int id, int code) {
    // A notice that arrives before onInitDialog has finished, or while Load is refilling the list,
    // stores nothing; the base class still sees the command.
    if (id == kFileAlignChangeNotice && code == notify::Clicked && initialized && !loading) Store();
    return TabbedDialog::onCommand(id, code);
}

QMenu* FileAlignTabbedPage::ShowContextMenu(const QPoint& globalPos) {
    const std::vector<MenuItem> items = menuResourcePopup(kFileAlignPopupMenu, 0);
    if (items.empty()) return nullptr;
    QWidget* clicked = childAt(mapFromGlobal(globalPos));
    // A click on any descendant of the list counts as a click on the list.
    const bool onList = list && clicked && (clicked == list || list->isAncestorOf(clicked));
    CommandTarget* target = onList ? static_cast<CommandTarget*>(list) : static_cast<CommandTarget*>(this);
    return popupContextMenu(items, target, globalPos, this);
}

void FileAlignTabbedPage::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
    event->accept();
}
