/*
 * Constructs the main window's tab control as a plain tab host.
 */
#include "Flayd/gui/dvd_header_tab_ctrl.h"

DvdHeaderTabCtrl::DvdHeaderTabCtrl(QWidget* parent) : TabHost(parent) {}
