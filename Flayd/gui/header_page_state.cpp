/*
 * Returns the header-page state only when the window is a FlaydDlg; any other window, or null,
 * gives null.
 */
#include "Flayd/gui/header_page_state.h"

#include "Flayd/gui/flayd_dlg.h"

HeaderPageState* HeaderPageState::Of(const QWidget* mainWindow) {
    const auto* dialog = dynamic_cast<const FlaydDlg*>(mainWindow);
    return dialog ? dialog->GetHeaderPageState() : nullptr;
}
