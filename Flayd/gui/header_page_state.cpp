#include "Flayd/gui/header_page_state.h"

#include "platform/ui/window_helpers.h"

HeaderPageState* HeaderPageState::Of(const QWidget* mainWindow) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the window's user data holds the state's address
    return mainWindow ? reinterpret_cast<HeaderPageState*>(platform::ui::windowUserData(mainWindow)) : nullptr;
}
