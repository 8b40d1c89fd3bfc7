// The General header page (template 129): the file revision (read-only), User Start, User Align,
// the DVD fill byte and the placement. A change of User Align realigns the user files that are
// not hand-edited.
#pragma once

#include "Flayd/gui/tabbed_dialog.h"

class GeneralTabbedPage : public TabbedDialog {
public:
    static constexpr const char* kProfileSection = "GeneralPage";

    explicit GeneralTabbedPage(FlaydDlg* mainDlg);
    ~GeneralTabbedPage() override;

    void Store() override;
    void Load() override;

    // 0 END, 1 BEG; -1 before the page is initialised.
    int placementIndex = -1;

    platform::ui::NumEdit* userStartEdit() const { return userStart_; }
    platform::ui::NumEdit* userAlignEdit() const { return userAlign_; }
    platform::ui::NumEdit* dvdFillEdit() const { return dvdFill_; }

protected:
    bool onInitDialog() override;

private:
    // The radio group into the controls (toControls) or from them.
    void ExchangePlacement(bool toControls);
    void ShowFileRevision();

    platform::ui::NumEdit* userStart_ = nullptr;
    platform::ui::NumEdit* userAlign_ = nullptr;
    platform::ui::NumEdit* dvdFill_ = nullptr;
};
