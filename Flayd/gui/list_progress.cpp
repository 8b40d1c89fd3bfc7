#include "Flayd/gui/list_progress.h"

#include "platform/ui/dialog.h"

namespace flaydgui {

ListProgress::ListProgress(const char* text, QWidget* list) : CQvProgressDialog(&cancelFlag_, text, nullptr, list, 1) {
    // Modal over the main window: only a window that is not shown yet takes a modality.
    if (platform::ui::Dialog* window = this->window()) {
        window->hide();
        window->setWindowModality(Qt::WindowModal);
        window->show();
    }
    sincePump_.start();
}

void ListProgress::Pump() {
    PumpMessages();
    sincePump_.restart();
}

void ListProgress::PumpSometimes() {
    if (sincePump_.elapsed() >= kPumpMilliseconds) Pump();
}

}  // namespace flaydgui
