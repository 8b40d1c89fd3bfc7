/*
 * Binds the Disk ID page's five fields and its streaming radio pair to the layout description.
 * onInitDialog creates the fields from the description and marks the text fields unedited, and
 * Load shows the description again in the same way. Store writes the number fields and streaming
 * every time, but writes each text field only after the user has edited it. Store and Load return
 * early until all five fields exist. The destructor stores once more and saves the two number
 * fields' display modes.
 */
#include "Flayd/gui/disk_id_tabbed_page.h"

#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"
#include "platform/ui/string_edit.h"
#include "platform/ui/text_metrics.h"

using namespace platform::ui;

namespace {

constexpr int kOffId = 1008;  // streaming index 0
constexpr int kOnId = 1003;   // streaming index 1
constexpr int kGameShortId = 1009;
constexpr int kCompanyId = 1013;
constexpr int kDiskNumberId = 1015;
constexpr int kGameVersionId = 1016;
constexpr int kGameNameId = 1017;

// Kinds of text field: letters and digits, any character.
constexpr int kLettersAndDigits = 1;
constexpr int kAnyCharacter = 2;

// Shows a description text and clears the modified mark, so that Store leaves the text alone
// unless the user types into it.
void showText(StringEdit* edit, const char* text) {
    edit->setData(fromKitText(text));
    edit->setModified(false);
}

}  // namespace

DiskIDTabbedPage::DiskIDTabbedPage(FlaydDlg* mainDlg) : TabbedDialog(flaydgui::kDiskIdPageTemplate, mainDlg) {}

DiskIDTabbedPage::~DiskIDTabbedPage() {
    DiskIDTabbedPage::Store();
    flaydgui::StoreDisplayMode(kProfileSection, "DiskID", diskNumber_);
    flaydgui::StoreDisplayMode(kProfileSection, "GameVersion", gameVersion_);
}

bool DiskIDTabbedPage::onInitDialog() {
    TabbedDialog::onInitDialog();
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    if (!d) return true;
    // Number fields default to decimal when the profile holds no mode.
    auto mode = [](const char* entry) { return flaydgui::StoredDisplayMode(kProfileSection, entry, kDisplayDecimal); };
    gameShort_ = new StringEdit(kGameShortId, this, fromKitText(d->GetGameShort()), 4, kLettersAndDigits);
    company_ = new StringEdit(kCompanyId, this, fromKitText(d->GetCompany()), 2, kLettersAndDigits);
    // The description's int is narrowed to a byte to match the field's 0..255 range.
    diskNumber_ =
        new NumEdit(kDiskNumberId, this, static_cast<std::uint8_t>(d->GetDiskNumber()), 0, 255, mode("DiskID"), 1);
    gameVersion_ = new NumEdit(kGameVersionId, this, static_cast<std::uint8_t>(d->GetGameVersion()), 0, 255,
                               mode("GameVersion"), 1);
    gameName_ = new StringEdit(kGameNameId, this, fromKitText(d->GetGameName()), 63, kAnyCharacter);
    // Clearing the marks here means that the first Store leaves the three texts exactly as the
    // description holds them.
    for (StringEdit* edit : {gameShort_, company_, gameName_}) edit->setModified(false);
    streamingIndex = d->GetStreaming() ? 1 : 0;
    ExchangeStreaming(true);
    initialized = true;
    return true;
}

// true pushes streamingIndex into the two radio buttons; false reads the buttons back into it.
void DiskIDTabbedPage::ExchangeStreaming(bool toControls) {
    if (toControls) {
        setChecked(kOffId, streamingIndex == 0);
        setChecked(kOnId, streamingIndex == 1);
        return;
    }
    // With neither button checked the index becomes -1, and Store then writes streaming off,
    // because only 1 counts as on.
    streamingIndex = isChecked(kOffId) ? 0 : isChecked(kOnId) ? 1 : -1;
}

void DiskIDTabbedPage::Store() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    if (!d || IsStoreBlocked() || !gameShort_ || !company_ || !diskNumber_ || !gameVersion_ || !gameName_) return;
    // Text fields go back only once the user has edited them: a value the field cannot show whole
    // stays as the description holds it.
    if (gameShort_->isModified()) d->SetGameShort(toKitText(gameShort_->getData(false)).c_str());
    if (company_->isModified()) d->SetCompany(toKitText(company_->getData(false)).c_str());
    d->SetDiskNumber(static_cast<int>(diskNumber_->GetValue()));
    d->SetGameVersion(static_cast<int>(gameVersion_->GetValue()));
    if (gameName_->isModified()) d->SetGameName(toKitText(gameName_->getData(true)).c_str());
    ExchangeStreaming(false);
    // Only index 1 means on, so both 0 and -1 store false.
    d->SetStreaming(streamingIndex == 1);
    mainDlg->UpdateTitle();
}

void DiskIDTabbedPage::ShowTexts() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    showText(gameShort_, d->GetGameShort());
    showText(company_, d->GetCompany());
    showText(gameName_, d->GetGameName());
}

void DiskIDTabbedPage::Load() {
    DvdFileLayoutDescriptor* d = mainDlg->descriptor;
    if (!d || !gameShort_ || !company_ || !diskNumber_ || !gameVersion_ || !gameName_) return;
    loading = true;
    ShowTexts();
    diskNumber_->SetValue(static_cast<std::uint8_t>(d->GetDiskNumber()));
    gameVersion_->SetValue(static_cast<std::uint8_t>(d->GetGameVersion()));
    // The index is taken again from the description before the buttons are set, so a choice not
    // yet stored is replaced.
    streamingIndex = d->GetStreaming() ? 1 : 0;
    ExchangeStreaming(true);
    FinishLoad();
}
