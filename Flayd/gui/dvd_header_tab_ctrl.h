// The main window's tab control (control 1000): the layer's tab host, which keeps no pages; the
// main window makes the page of the chosen tab.
#pragma once

#include "platform/ui/controls.h"

class DvdHeaderTabCtrl : public platform::ui::TabHost {
public:
    explicit DvdHeaderTabCtrl(QWidget* parent = nullptr);
};
