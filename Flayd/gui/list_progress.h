// The progress dialog of a long operation on one of the editor's lists (the cut of many entries):
// the progress helper's dialog over the list without a Cancel button, window-modal over the main
// window so that nothing else in it can be used while the operation pumps messages, and not ended
// by Esc or its close box: it goes when the operation calls Close (or ends). Messages are pumped
// at most every kPumpMilliseconds, so that many small steps do not spend their time pumping.
#pragma once

#include <QElapsedTimer>

#include "dialogs/progress.h"

namespace flaydgui {

class ListProgress : public CQvProgressDialog {
public:
    static constexpr int kPumpMilliseconds = 50;

    ListProgress(const char* text, QWidget* list);
    // Esc and the close box do nothing: the operation ends it.
    void OnCancel() override {}

    // Dispatches what is waiting now.
    void Pump();
    // Dispatches what is waiting when kPumpMilliseconds have passed since the last pump.
    void PumpSometimes();

private:
    int cancelFlag_ = 0;
    QElapsedTimer sincePump_;
};

}  // namespace flaydgui
