/*
 * Six entries for the probe module; two ids share one text, id 8 is empty.
 */
#include "platform/module/string_table.h"

KIT_STRING(26368, "PCMountedDVDDriveLetter");
KIT_STRING(26403, "PCMountedDVDDriveLetter");
KIT_STRING(100, "Emulation Drive");
KIT_STRING(7, "probe seven");
KIT_STRING(8, "");
KIT_STRING(9, "abc");
