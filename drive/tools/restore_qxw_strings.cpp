// The restore tool's own texts.
#include "drive/tools/restore_qxw_strings.h"

#include "platform/module/string_table.h"

// Paths are built by plain concatenation: install path + this + file for the sources, letter +
// ":\\" + file for the targets, so letter "E" gives "E:\\boot.qzr".
KIT_STRING(IDS_BIN_DIR, "\\bin\\");
KIT_STRING(IDS_BOOT_FILE, "boot.qzr");
KIT_STRING(IDS_MAIN_FILE, "main.qzr");
KIT_STRING(IDS_DRIVE_ROOT, ":\\");
KIT_STRING(IDS_NO_SYSTEM_FILES, "Cannot find the QXW system files on the ZVT install path.");
KIT_STRING(IDS_CONFIRM_INSTALL,
           "To install the QXW system files power down QXW and click on OK. Click on CANCEL otherwise.");
KIT_STRING(IDS_PROGRAM_SUFFIX, ".exe");
// The tool names are appended to the install path's bin directory, then run and waited for.
KIT_STRING(IDS_UNLOCK_TOOL, "Unpinvol");
KIT_STRING(IDS_FLUSH_TOOL, "Syncvol");
KIT_STRING(IDS_RESTORE_COMPLETE, "Restore complete.");
KIT_STRING(IDS_NO_DRIVE_LETTER, "Cannot find drive letter.");
KIT_STRING(IDS_NO_INSTALL_PATH, "Cannot find ZVT install path.");
// box replaces the first %1 with the target path.
KIT_STRING(IDS_REPLACE_FILE, "QXW system file %1 exists. Do you want to replace it?");
KIT_STRING(IDS_PATH_NOT_FOUND, "The system cannot find the path specified.");
