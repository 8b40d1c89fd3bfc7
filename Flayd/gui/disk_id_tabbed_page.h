// The Disk ID header page (template 130): Game ID, Company ID, disk number, game version, game
// name and streaming. A text field is written back only when the user edited it, so that a value
// the field cannot show (a long game name, characters outside its mask) is not altered by showing
// the page.
#pragma once

#include "Flayd/gui/tabbed_dialog.h"

namespace platform::ui {
class StringEdit;
}

class DiskIDTabbedPage : public TabbedDialog {
public:
    static constexpr const char* kProfileSection = "DiskIdPage";

    explicit DiskIDTabbedPage(FlaydDlg* mainDlg);
    ~DiskIDTabbedPage() override;

    void Store() override;
    void Load() override;

    // 0 OFF, 1 ON; -1 before the page is initialised.
    int streamingIndex = -1;

    platform::ui::StringEdit* gameShortEdit() const { return gameShort_; }
    platform::ui::NumEdit* diskNumberEdit() const { return diskNumber_; }
    platform::ui::NumEdit* gameVersionEdit() const { return gameVersion_; }
    platform::ui::StringEdit* gameNameEdit() const { return gameName_; }

protected:
    bool onInitDialog() override;

private:
    void ExchangeStreaming(bool toControls);
    // The text fields show the description again and count as unedited.
    void ShowTexts();

    platform::ui::StringEdit* gameShort_ = nullptr;
    platform::ui::StringEdit* company_ = nullptr;
    platform::ui::NumEdit* diskNumber_ = nullptr;
    platform::ui::NumEdit* gameVersion_ = nullptr;
    platform::ui::StringEdit* gameName_ = nullptr;
};
