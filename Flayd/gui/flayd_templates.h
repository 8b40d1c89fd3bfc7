// The editor's dialog templates as tables in dialog units: the main window and its header pages.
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

}  // namespace flaydgui
