/*
 * Gives each of the tool's command names and messages an identifier through KIT_STRING, so the
 * code that picks a command or reports an outcome can refer to it by that identifier. The tests
 * start the tool under these command names in any letter case. The message texts are compared byte
 * for byte with what the tool writes to standard error, so their spacing and line ends matter.
 */
#include "settings/hivekit_strings.h"

#include "platform/module/string_table.h"

namespace hivekit {

KIT_STRING(IDS_CMD_GET_DVD_ROOT, "GetDVDRoot");
KIT_STRING(IDS_CMD_SET_DVD_ROOT, "SetDVDRoot");
KIT_STRING(IDS_CMD_GET_DVD_DRIVE_LETTER, "GetDVDDriveLetter");
KIT_STRING(IDS_CMD_SET_DVD_DRIVE_LETTER, "SetDVDDriveLetter");
// The two %s are written back to back: the key, ending in a backslash, then the value name.
// Together they read as one path, such as the kit key followed by HostName.
KIT_STRING(IDS_MSG_SET_FAILED, "Failed to set registry entry for:\n%s%s\n");
KIT_STRING(IDS_MSG_GET_FAILED, "Failed to get registry entry for:\n%s%s\n");
KIT_STRING(IDS_MSG_NOTHING_TO_GET, "Key does not exist; nothing to get.\n");
KIT_STRING(IDS_MSG_NO_SUCH_EXECUTABLE,
           "Executable \"%s\" does not exist. Be sure original executable was not renamed.\n");
KIT_STRING(IDS_MSG_USAGE_DRIVE, "Usage:  %s   <drivename>\n");
KIT_STRING(IDS_CMD_SET_HOST_NAME, "SetHostName");
KIT_STRING(IDS_CMD_GET_HOST_NAME, "GetHostName");
KIT_STRING(IDS_CMD_GET_INSTALL_PATH, "GetInstallPath");
KIT_STRING(IDS_MSG_DRIVE_NOT_ALPHABETIC, "The PC-mounted DVD drive letter should be alphabetic.\n");
KIT_STRING(IDS_MSG_DRIVE_NOT_FIXED, "The PC-mounted DVD drive \"%s\"  should reference a fixed-drive.\n");
KIT_STRING(IDS_MSG_DVD_PATH_NOT_CREATED, "The DVD Path \"%s\" could not be found nor created.\n");
KIT_STRING(IDS_CMD_GET_INSTALL_VERSION, "GetInstallVersion");
KIT_STRING(IDS_CMD_GET_MAKE_BXE_PATH, "GetMakeBxePath");
KIT_STRING(IDS_CMD_GET_APP_LOADER_PATH, "GetAppLoaderPath");
KIT_STRING(IDS_CMD_GET_TAP_PATH, "GetTapPath");
KIT_STRING(IDS_MSG_NEITHER_EXISTS, "Neither %s nor %s exist; nothing to get.\n");
// Unlike IDS_MSG_USAGE_DRIVE, these two usage lines have no line end, and the tests expect exactly
// that.
KIT_STRING(IDS_MSG_USAGE_RELATIVE_PATH, "Usage:  %s  <relative_path>");
KIT_STRING(IDS_MSG_USAGE_HOST_NAME, "Usage:  %s  <host_name>");
KIT_STRING(IDS_CMD_GET_YKW2COMM_PATH, "GetKvxYkw2CommPath");
KIT_STRING(IDS_MSG_HIVE_TOO_LARGE, "%s is larger than the 64 MiB a settings hive may hold; it was not read.\n");

}  // namespace hivekit
