// The editor's dialog templates as tables in dialog units: the main window, its header pages and the
// dialogs of its lists.
#pragma once

#include "platform/ui/dialog_template.h"

namespace flaydgui {

// The main window (102): tab control, user-file list, DVD root field and its buttons.
platform::ui::DialogSpec MainDialogTemplate();
// The header pages: General (129), Disk ID (130), BB2 (132), File Alignment (133).
platform::ui::DialogSpec GeneralPageTemplate();
platform::ui::DialogSpec DiskIdPageTemplate();
platform::ui::DialogSpec BB2PageTemplate();
platform::ui::DialogSpec FileAlignPageTemplate();
// The dialogs of the lists: "Add File Alignment Entry" (143), "Add User File Entry" (144),
// "Insert Entries from buffer" (145), "User Files Update Options" (148).
platform::ui::DialogSpec AddFileAlignEntryTemplate();
platform::ui::DialogSpec AddUserFileEntryTemplate();
platform::ui::DialogSpec InsertPositionTemplate();
platform::ui::DialogSpec UserFileUpdateTemplate();

}  // namespace flaydgui
