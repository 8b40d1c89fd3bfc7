// The fourth header page, "File Alignment" (template 133): the description's table of alignments
// by file extension in a list, with menu 141 to add and remove entries and to switch the radix.
// Every change of the table realigns the user files that are not hand-edited and shows the
// editor's views again.
#pragma once

#include "Flayd/gui/file_align_list.h"
#include "Flayd/gui/tabbed_dialog.h"

class FileAlignTabbedPage : public TabbedDialog {
public:
    static constexpr const char* kProfileSection = "FileAlignPage";

    explicit FileAlignTabbedPage(FlaydDlg* mainDlg);
    // Stores once more; the list then writes its column widths.
    ~FileAlignTabbedPage() override;

    // The list's radix to the profile, the user files realigned, the views shown again.
    void Store() override;
    void Load() override;

    FileAlignList* List() const { return list; }
    // Menu 141 at a screen position, its commands going to the list when the point lies on it,
    // else to the page; the menu is returned, open.
    QMenu* ShowContextMenu(const QPoint& globalPos);

    using TabbedDialog::onCommand;
    bool onCommand(int id, int code) override;

    FileAlignList* list = nullptr;

protected:
    bool onInitDialog() override;
    // Only the list's change notice stores the page.
    bool StoresOn(int) const override { return false; }
    void contextMenuEvent(QContextMenuEvent* event) override;
};
