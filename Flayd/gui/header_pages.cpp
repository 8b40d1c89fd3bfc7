/*
 * Maps a tab index to a new page of that tab's class. Indices 0 to 3 follow the tab order and
 * every other index gives null.
 */
#include "Flayd/gui/header_pages.h"

#include "Flayd/gui/bb2_tabbed_page.h"
#include "Flayd/gui/disk_id_tabbed_page.h"
#include "Flayd/gui/file_align_tabbed_page.h"
#include "Flayd/gui/general_tabbed_page.h"

TabbedDialog* MakeHeaderPage(int index, FlaydDlg* mainDlg) {
    switch (index) {
        case 0: return new GeneralTabbedPage(mainDlg);
        case 1: return new DiskIDTabbedPage(mainDlg);
        case 2: return new BB2TabbedPage(mainDlg);
        case 3: return new FileAlignTabbedPage(mainDlg);
        default: return nullptr;
    }
}
