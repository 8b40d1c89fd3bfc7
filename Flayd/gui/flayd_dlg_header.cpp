// The main window's header pages: the tabs, the page area and the page of the chosen tab.
#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/header_page_state.h"
#include "Flayd/gui/header_pages.h"
#include "Flayd/gui/tabbed_dialog.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

// The two tables run in parallel: tab i shows kTabTitles[i], and its page is built from the
// template with id kPageTemplates[i].
const char* const kTabTitles[HeaderPageState::kPageCount] = {"General", "Disk ID", "BB2", "File Alignment"};
const int kPageTemplates[HeaderPageState::kPageCount] = {kGeneralPageTemplate, kDiskIdPageTemplate, kBB2PageTemplate,
                                                         kFileAlignPageTemplate};

}  // namespace

HeaderPageState* FlaydDlg::GetHeaderPageState() const { return headerPageState_.get(); }

// Null before InitHeaderTabs has run, and also when the chosen tab's page could not be built.
TabbedDialog* FlaydDlg::CurrentPage() const {
    const HeaderPageState* state = GetHeaderPageState();
    return state ? state->page : nullptr;
}

const DialogSpec* FlaydDlg::LoadPageTemplate(int id) const { return findDialogTemplate(id); }

void FlaydDlg::InitHeaderTabs() {
    headerPageState_ = std::make_unique<HeaderPageState>();
    HeaderPageState* state = headerPageState_.get();
    if (headerTab)
        for (int i = 0; i < HeaderPageState::kPageCount; ++i)
            headerTab->insertTab(i, QString::fromLatin1(kTabTitles[i]));
    // Templates are loaded before InitLayout because InitLayout sizes the tab control through
    // GetHeaderTabSize and GetPagesSize, which read these templates. The first page is built only
    // at the end, once the tab control has been placed.
    for (int i = 0; i < HeaderPageState::kPageCount; ++i) state->templates[i] = LoadPageTemplate(kPageTemplates[i]);
    InitLayout();
    if (headerTab) {
        const QRect area = headerTab->adjustRect(false, headerTab->geometry());
        // The edges are kept as left, top, left + width and top + height. For example, an area at
        // x 8 that is 300 wide ends at 308.
        state->pageArea = Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    }
    InitMinHeight();
    OnSelChangeHeaderTab();
}

// Width and height are maximised separately. Templates of 200x100 and 150x120 dialog units give
// 200x120, which is then mapped to pixels. Null templates are skipped, and with none at all the
// size is 0x0.
void FlaydDlg::GetPagesSize(Rect* out) const {
    int cx = 0, cy = 0;
    if (const HeaderPageState* state = GetHeaderPageState())
        for (const DialogSpec* spec : state->templates) {
            if (!spec) continue;
            cx = std::max(cx, spec->cx);
            cy = std::max(cy, spec->cy);
        }
    const QRect pixels = mapDialogRect(0, 0, cx, cy);
    *out = Rect{0, 0, pixels.width(), pixels.height()};
}

void FlaydDlg::GetHeaderTabSize(Rect* out) const {
    Rect pages;
    GetPagesSize(&pages);
    QRect r(0, 0, pages.width(), pages.height());
    // Without a tab control, the header takes the size of the pages alone.
    if (headerTab) r = headerTab->adjustRect(true, r);
    *out = Rect{0, 0, r.width(), r.height()};
}

void FlaydDlg::OnSelChangeHeaderTab() {
    HeaderPageState* state = GetHeaderPageState();
    if (!state || !headerTab) return;
    const int selection = headerTab->currentIndex();
    // The page that goes stores itself and writes its profile values.
    delete state->page;
    // Cleared before the new page is made, so a failed MakeHeaderPage leaves no deleted page in
    // the state.
    state->page = nullptr;
    TabbedDialog* page = MakeHeaderPage(selection, this);
    if (!page) return;
    state->page = page;
    // A page that is not built, or whose CreatePage fails, is dropped, and the tab then shows no
    // page.
    if (!page->isBuilt() || !page->CreatePage()) {
        state->page = nullptr;
        delete page;
    }
}
