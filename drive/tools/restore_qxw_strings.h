// The restore tool's string table (restore_qxw_strings.cpp).
#pragma once

// Each number must match the KIT_STRING entry of the same name, because Text and box look the
// texts up by these numbers.
enum RestoreQXWStringId : unsigned {
    IDS_BIN_DIR = 2,
    IDS_BOOT_FILE = 3,
    IDS_MAIN_FILE = 4,
    IDS_DRIVE_ROOT = 5,
    IDS_NO_SYSTEM_FILES = 6,
    IDS_CONFIRM_INSTALL = 7,
    IDS_PROGRAM_SUFFIX = 8,
    IDS_UNLOCK_TOOL = 9,
    IDS_FLUSH_TOOL = 10,
    IDS_RESTORE_COMPLETE = 11,
    IDS_NO_DRIVE_LETTER = 14,
    IDS_NO_INSTALL_PATH = 16,
    IDS_REPLACE_FILE = 17,
    IDS_PATH_NOT_FOUND = 18,
};
