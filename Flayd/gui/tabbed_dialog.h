// The base of the header pages under the main window's tab control. Only the page of the chosen
// tab exists: it is made from its template as a child of the main window, placed at the tab
// control's display area and shown; it goes when another tab is chosen.
//
// The protocol every page follows:
// - onInitDialog: the page is placed and shown, makes and fills its controls from the description,
//   and becomes initialized.
// - Commands: for the notification codes it chooses (StoresOn), an initialized page that is not
//   loading stores itself, then the command goes on as usual; so each keystroke and click stores
//   the whole page into the description at once.
// - Store: writes the controls into the description, then the main window's title is updated.
//   Nothing is stored while the page window's user value is StoreBlockedMark (a number field
//   rebuilding its mask).
// - Load: loading; every control is set from the description; loading ends; the page repaints.
// - Destruction: a page's destructor stores it and writes its profile values; its controls, children
//   of the page, go with it.
// Enter and Esc in a page do nothing; F1 in a page asks help on 0x20000 plus the page's template id.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/num_edit.h"

class FlaydDlg;

// Paints at once what waits to be painted in the widget's window.
void PaintNow(QWidget* widget);

class TabbedDialog : public platform::ui::Dialog {
public:
    TabbedDialog(int templateId, FlaydDlg* mainDialog);
    ~TabbedDialog() override;

    // Writes the page into the description (the base does nothing).
    virtual void Store() {}
    // Shows the description again (the base does nothing).
    virtual void Load() {}

    // Creates the page's window: onInitDialog places and shows it. False when the template did
    // not build.
    bool CreatePage();

    // Whether the page's window carries the store-blocked mark now.
    bool IsStoreBlocked() const;

    FlaydDlg* mainDialog() const { return mainDlg; }

    // The page finished onInitDialog.
    bool initialized = false;
    // Load is running.
    bool loading = false;

    using platform::ui::Dialog::onCommand;
    bool onCommand(int id, int code) override;

protected:
    // The notification codes on which the page stores itself; the base takes clicks and text
    // changes.
    virtual bool StoresOn(int code) const;

    // Places the page at the main window's page area, on top, and shows it. A derived page calls
    // it first, then makes its controls and sets initialized.
    bool onInitDialog() override;
    void onOK() override {}
    void onCancel() override {}
    void onClose() override {}

    // The end of Load: loading ends and the page repaints at once.
    void FinishLoad();

    FlaydDlg* mainDlg;
};
