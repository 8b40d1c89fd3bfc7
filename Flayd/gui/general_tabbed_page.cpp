/*
 * Keeps the General header page's fields in step with the main dialog's descriptor. onInitDialog
 * creates three NumEdit fields from the descriptor, each in the display mode stored in the
 * profile, and sets the END/BEG radio pair. Load pushes descriptor values back into the controls.
 * Store writes them into the descriptor and realigns the user files when User Align changed. The
 * destructor stores a last time and then saves each field's display mode.
 */
#include "Flayd/gui/general_tabbed_page.h"

#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"

using namespace platform::ui;

namespace {

// These must equal the control ids GeneralPageTemplate gives the page's fields and radio buttons.
constexpr int kFileRevisionId = 1005;
constexpr int kUserStartId = 1006;
constexpr int kUserAlignId = 1009;
constexpr int kDvdFillId = 1011;
constexpr int kEndId = 1002;  // placement index 0
constexpr int kBegId = 1003;  // placement index 1

}  // namespace

GeneralTabbedPage::GeneralTabbedPage(FlaydDlg* mainDlg) : TabbedDialog(flaydgui::kGeneralPageTemplate, mainDlg) {}

GeneralTabbedPage::~GeneralTabbedPage() {
    // Storing first pushes the last edits into the descriptor before the page goes away.
    GeneralTabbedPage::Store();
    flaydgui::StoreDisplayMode(kProfileSection, "UserStart", userStart_);
    flaydgui::StoreDisplayMode(kProfileSection, "UserAlign", userAlign_);
    flaydgui::StoreDisplayMode(kProfileSection, "DvdFill", dvdFill_);
}

bool GeneralTabbedPage::onInitDialog() {
    TabbedDialog::onInitDialog();
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    // Without a descriptor the NumEdits stay null, and Store and Load then return at once.
    if (!d) return true;
    // A field with no stored mode starts in hex.
    auto mode = [](const char* entry) { return flaydgui::StoredDisplayMode(kProfileSection, entry, kDisplayHex); };
    ShowFileRevision();
    userStart_ = new NumEdit(kUserStartId, this, static_cast<std::uint32_t>(d->GetUserStart()), 0, 0xFFFFFFFFu,
                             mode("UserStart"), 1);
    userAlign_ = new NumEdit(kUserAlignId, this, static_cast<std::uint32_t>(d->GetUserAlign()), 0, 0xFFFFFFFFu,
                             mode("UserAlign"), 4);
    // The uint8_t cast keeps only the low byte, which fits the 0 to 255 range here; 0x1AB would
    // show as 0xAB.
    dvdFill_ =
        new NumEdit(kDvdFillId, this, static_cast<std::uint8_t>(d->GetDvdFillByte()), 0, 255, mode("DvdFill"), 1);
    // A true placement selects BEG (index 1) and false selects END (index 0).
    placementIndex = d->GetPlacement() ? 1 : 0;
    ExchangePlacement(true);
    initialized = true;
    return true;
}

void GeneralTabbedPage::ShowFileRevision() {
    // Only the low byte is shown: a revision of 0x102 shows as "2".
    const int revision = static_cast<std::uint8_t>(mainDlg->descriptor->GetFileRevision());
    setItemText(kFileRevisionId, QString::number(revision));
}

void GeneralTabbedPage::ExchangePlacement(bool toControls) {
    if (toControls) {
        setChecked(kEndId, placementIndex == 0);
        setChecked(kBegId, placementIndex == 1);
        return;
    }
    // With neither button checked the index becomes -1, and Store then writes placement false, the
    // same as END.
    placementIndex = isChecked(kEndId) ? 0 : isChecked(kBegId) ? 1 : -1;
}

void GeneralTabbedPage::Store() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    // Does nothing until onInitDialog has made all three fields, or while storing is blocked.
    if (!d || !userStart_ || !userAlign_ || !dvdFill_ || IsStoreBlocked()) return;
    // The alignment is read before SetUserAlign so the check below sees a real change: 4 to 32
    // realigns the files, while 32 to 32 does not.
    const std::uint32_t alignBefore = static_cast<std::uint32_t>(d->GetUserAlign());
    d->SetUserStart(static_cast<int>(userStart_->GetValue()));
    d->SetUserAlign(static_cast<int>(userAlign_->GetValue()));
    d->SetDvdFillByte(static_cast<int>(dvdFill_->GetValue()));
    ExchangePlacement(false);
    d->SetPlacement(placementIndex == 1);
    if (userAlign_->GetValue() != alignBefore) {
        // Every user file that is not hand-edited takes its extension's alignment or the new one.
        d->ApplyFileAlignment(false);
        mainDlg->RefreshViews();
    }
    // The title is refreshed on every store, whether or not anything changed.
    mainDlg->UpdateTitle();
}

void GeneralTabbedPage::Load() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    if (!d || !userStart_ || !userAlign_ || !dvdFill_) return;
    loading = true;
    ShowFileRevision();
    userStart_->SetValue(static_cast<std::uint32_t>(d->GetUserStart()));
    userAlign_->SetValue(static_cast<std::uint32_t>(d->GetUserAlign()));
    dvdFill_->SetValue(static_cast<std::uint8_t>(d->GetDvdFillByte()));
    placementIndex = d->GetPlacement() ? 1 : 0;
    ExchangePlacement(true);
    FinishLoad();
}
