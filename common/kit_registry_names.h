#pragma once

// The kit's registry key and value names, by number. Programs never spell these names in their
// code: they load them by identifier from this one table, which every module that touches the
// kit's settings carries (target kit_registry_names).

#include <cstddef>

enum KitRegistryNameId : unsigned {
    IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER = 26368,
    IDS_REG_DVD_ROOT_PATH_WITHOUT_DRIVE_LETTER = 26369,
    IDS_REG_HOST_NAME = 26370,
    IDS_REG_INSTALL_PATH = 26371,
    IDS_REG_KIT_KEY = 26372,
    IDS_REG_VERSION = 26373,
    IDS_REG_KVX_MAKEBXE_PATH = 26374,
    IDS_REG_KVX_APPLOADER_PATH = 26375,
    IDS_REG_KVX_TAP_PATH = 26376,
    IDS_REG_KZM_MAKEBXE_PATH = 26377,
    IDS_REG_KZM_APPLOADER_PATH = 26384,
    IDS_REG_PW_TAP_PATH = 26385,
    IDS_REG_KVX_MAKEBXE_DATE = 26386,
    IDS_REG_KVX_APPLOADER_DATE = 26387,
    IDS_REG_KVX_TAP_DATE = 26388,
    IDS_REG_KZM_MAKEBXE_DATE = 26389,
    IDS_REG_KZM_APPLOADER_DATE = 26390,
    IDS_REG_PW_TAP_DATE = 26391,
    IDS_REG_TOOLS_KEY = 26392,
    IDS_REG_KVX_YKW2COMM_PATH = 26393,
    IDS_REG_KVX_YKW2COMM_DATE = 26400,
    IDS_REG_PW_YKW2COMM_PATH = 26401,
    IDS_REG_PW_YKW2COMM_DATE = 26402,
    // The same text as IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER under a second identifier; the drive
    // service and the restore tool load the name by this one.
    IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER_2 = 26403,
};

// Buffer size a program loads a name into.
constexpr int kRegistryNameBufferSize = 260;

// The text of identifier id, or null when the table has no such identifier.
const char* KitRegistryName(unsigned id);

// Copies the text of identifier id into buffer (size bytes, cut to size - 1 characters) and returns
// the number of characters copied; 0 (and an empty buffer) for an unknown identifier.
int LoadKitRegistryName(unsigned id, char* buffer, int size);
