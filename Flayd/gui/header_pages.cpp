#include "Flayd/gui/header_pages.h"

#include "Flayd/gui/disk_id_tabbed_page.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/general_tabbed_page.h"

TabbedDialog* MakeHeaderPage(int index, FlaydDlg* mainDlg) {
    switch (index) {
        case 0: return new GeneralTabbedPage(mainDlg);
        case 1: return new DiskIDTabbedPage(mainDlg);
        // The BB2 and File Alignment pages: their templates, without pages of their own yet.
        case 2: return new TabbedDialog(flaydgui::kBB2PageTemplate, mainDlg);
        case 3: return new TabbedDialog(flaydgui::kFileAlignPageTemplate, mainDlg);
        default: return nullptr;
    }
}
