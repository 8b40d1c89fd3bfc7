// The third header page, "BB2" (template 132): the game's executable, chosen below the DVD root
// and kept as a bare file name, and the file system table's disc offset, maximum length and end
// address. Every change goes into the description at once.
#pragma once

#include "Flayd/gui/tabbed_dialog.h"

class BB2TabbedPage : public TabbedDialog {
public:
    static constexpr const char* kProfileSection = "BB2Page";

    explicit BB2TabbedPage(FlaydDlg* mainDlg);
    // Stores once more and writes the display modes of the three number fields.
    ~BB2TabbedPage() override;

    void Store() override;
    void Load() override;

    // "...": the game's executable from the chooser rooted at the DVD root.
    void OnBrowseGameApp();

    platform::ui::NumEdit* fstStartEdit = nullptr;
    platform::ui::NumEdit* fstMaxLenEdit = nullptr;
    platform::ui::NumEdit* fstEndEdit = nullptr;

protected:
    bool onInitDialog() override;
    // Text changes store the page.
    bool StoresOn(int code) const override { return code == platform::ui::notify::Changed; }

private:
    void Fill();
};
