// The page of each header tab: 0 General, 1 Disk ID, 2 BB2, 3 File Alignment.
#pragma once

class FlaydDlg;
class TabbedDialog;

// A new page object for the tab (its window is not made yet); null for an index without a page.
TabbedDialog* MakeHeaderPage(int index, FlaydDlg* mainDlg);
