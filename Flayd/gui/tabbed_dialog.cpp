/*
 * Carries out the protocol the header pages share. A page is placed over the tab area when it is
 * created, and stores itself on the chosen notifications once it is initialized and not loading. A
 * load ends with an immediate repaint.
 */
#include "Flayd/gui/tabbed_dialog.h"

#include <QCoreApplication>
#include <QEvent>

#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/header_page_state.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;

TabbedDialog::TabbedDialog(int templateId, FlaydDlg* mainDialog)
    : Dialog(templateId, mainDialog), mainDlg(mainDialog) {}

TabbedDialog::~TabbedDialog() = default;

bool TabbedDialog::CreatePage() { return createModeless(); }

bool TabbedDialog::IsStoreBlocked() const { return windowUserData(this) == StoreBlockedMark; }

bool TabbedDialog::StoresOn(int code) const { return code == notify::Clicked || code == notify::Changed; }

bool TabbedDialog::onCommand(int id, int code) {
    // The loading check keeps the control changes that Load itself makes from being written back
    // into the description.
    if (initialized && !loading && StoresOn(code)) Store();
    return Dialog::onCommand(id, code);
}

bool TabbedDialog::onInitDialog() {
    Dialog::onInitDialog();
    if (const HeaderPageState* state = HeaderPageState::Of(parentWidget()))
        move(state->pageArea.left, state->pageArea.top);
    keepPlacement();
    raise();
    show();
    return true;
}

void TabbedDialog::FinishLoad() {
    loading = false;
    PaintNow(this);
}

void PaintNow(QWidget* widget) {
    // What has changed is painted now (the parts of the window that wait for painting).
    if (widget) QCoreApplication::sendPostedEvents(widget->window(), QEvent::UpdateRequest);
}
