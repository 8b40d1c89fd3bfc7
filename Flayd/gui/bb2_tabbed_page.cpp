/*
 * Binds the BB2 page's fields to the layout description. onInitDialog builds the game-executable
 * text and the three FST number fields from the description, Load refreshes them through Fill, and
 * Store writes all four back and then refreshes the main window's title. Store and Load do nothing
 * until the number fields exist. The destructor stores one last time before saving each number
 * field's display mode to the profile.
 */
#include "Flayd/gui/bb2_tabbed_page.h"

#include "Flayd/gui/custom_file_dialog.h"
#include "Flayd/gui/dvd_root_path.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/list_resources.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

// Filter text in the chooser's pair form; ParseFilter turns it into a single (description,
// patterns) pair.
constexpr const char* kFilter = "All Files (*.*)|*.*||";
// Upper bound of each number field, the full unsigned 32-bit range.
constexpr std::uint32_t kMaxValue = 0xFFFFFFFFu;

}  // namespace

BB2TabbedPage::BB2TabbedPage(FlaydDlg* mainDlg) : TabbedDialog(kBB2PageTemplate, mainDlg) {
    onCommand(kGameAppBrowseId, [this](int) { OnBrowseGameApp(); });
}

BB2TabbedPage::~BB2TabbedPage() {
    BB2TabbedPage::Store();
    StoreDisplayMode(kProfileSection, "FstStart", fstStartEdit);
    StoreDisplayMode(kProfileSection, "FstMaxLength", fstMaxLenEdit);
    StoreDisplayMode(kProfileSection, "FstAddress", fstEndEdit);
}

bool BB2TabbedPage::onInitDialog() {
    TabbedDialog::onInitDialog();
    DvdFileLayoutDescriptor* d = mainDlg ? mainDlg->descriptor : nullptr;
    // Without a description no field is made, so the null field pointers keep Store and Load
    // inert.
    if (!d) return true;
    // Each field's display mode comes from its profile entry, and is hexadecimal when none is
    // stored.
    auto mode = [](const char* entry) { return StoredDisplayMode(kProfileSection, entry, kDisplayHex); };
    setItemText(kGameAppEditId, fromKitText(d->GetGameApp()));
    fstStartEdit = new NumEdit(kFstStartEditId, this, static_cast<std::uint32_t>(d->GetFstStart()), 0, kMaxValue,
                               mode("FstStart"), 1);
    fstMaxLenEdit = new NumEdit(kFstMaxLenEditId, this, static_cast<std::uint32_t>(d->GetFstMaxLen()), 0, kMaxValue,
                                mode("FstMaxLength"), 1);
    fstEndEdit = new NumEdit(kFstEndEditId, this, static_cast<std::uint32_t>(d->GetFstEndAddress()), 0, kMaxValue,
                             mode("FstAddress"), 1);
    initialized = true;
    return true;
}

void BB2TabbedPage::Fill() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    setItemText(kGameAppEditId, fromKitText(d->GetGameApp()));
    fstStartEdit->SetValue(static_cast<std::uint32_t>(d->GetFstStart()));
    fstMaxLenEdit->SetValue(static_cast<std::uint32_t>(d->GetFstMaxLen()));
    fstEndEdit->SetValue(static_cast<std::uint32_t>(d->GetFstEndAddress()));
}

void BB2TabbedPage::Store() {
    DvdFileLayoutDescriptor* d = mainDlg ? mainDlg->descriptor : nullptr;
    // Store runs on every text change (see StoresOn) and from the destructor, so it must tolerate
    // a page whose fields were never built.
    if (!d || !fstStartEdit || !fstMaxLenEdit || !fstEndEdit || IsStoreBlocked()) return;
    d->SetGameApp(toKitText(itemText(kGameAppEditId)).c_str());
    d->SetFstStart(static_cast<int>(fstStartEdit->GetValue()));
    d->SetFstMaxLen(static_cast<int>(fstMaxLenEdit->GetValue()));
    d->SetFstEndAddress(static_cast<int>(fstEndEdit->GetValue()));
    mainDlg->UpdateTitle();
}

void BB2TabbedPage::Load() {
    if (!mainDlg || !mainDlg->descriptor || !fstStartEdit || !fstMaxLenEdit || !fstEndEdit) return;
    loading = true;
    Fill();
    FinishLoad();
}

void BB2TabbedPage::OnBrowseGameApp() {
    // The chooser opens at the normalised DVD root, or at an empty root when the main window has
    // no description.
    const std::string root = NormalizedDvdRoot(mainDlg ? mainDlg->descriptor : nullptr);
    CustomFileDialog chooser(root.c_str(), kFilter, this);
    if (chooser.doModal() != IdOk) return;
    // The bare name: the layout library looks for it anywhere below the DVD root.
    setItemText(kGameAppEditId, fromKitText(chooser.GetFileName().c_str()));
}
