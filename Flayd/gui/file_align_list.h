// The File Alignment page's list (control 1026): one row per entry of the description's alignment
// table, the extension and its alignment in hexadecimal or decimal. Adding and removing an entry
// tell the page (the change notice 1124), which stores itself: the user files take the new
// alignments at once.
#pragma once

#include <string>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/ui/command_target.h"
#include "platform/ui/list_ctrl_ex.h"

class FileAlignList : public platform::ui::CListCtrlEx, public platform::ui::CommandTarget {
public:
    // Takes over the page's list control 1026.
    FileAlignList(int controlId, platform::ui::Dialog* page);
    // Writes the two column widths to the profile.
    ~FileAlignList() override;

    // Report view, the two columns, whole-row drawing, a row per alignment entry.
    void Init();
    // Every row again from the table.
    void Reload();

    // Adds the entry unless the table holds the extension already (in any case); true when added
    // and shown.
    bool AddEntry(const char* extension, unsigned alignment);
    // Removes the entry of a row; the library's result.
    bool RemoveAt(int row);

    // The four commands of menu 141 (the page's alike).
    void OnAddAlignmentEntry();
    void OnRemoveAlignmentEntry();
    void OnDisplayMode(int mode);

    const char* GetCellText(int row, int column) override;

    // 1 hexadecimal, 0 decimal display of the alignment.
    unsigned char displayMode = 1;
    DvdFileLayoutDescriptor* descriptor = nullptr;

    using platform::ui::CommandTarget::onCommand;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SendChangeNotice();
    platform::ui::Dialog* page_;
    std::string cellText_;
};
