#include "Flayd/gui/header_page_state.h"

#include "platform/ui/window_helpers.h"

HeaderPageState* HeaderPageState::Of(const QWidget* mainWindow) {
    return mainWindow ? reinterpret_cast<HeaderPageState*>(platform::ui::windowUserData(mainWindow)) : nullptr;
}
