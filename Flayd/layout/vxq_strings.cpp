/*
 * Registers the library's message texts in its own string table under the ids declared in
 * vxq_strings.h. It reads them back either as a pointer into the table or as a copy into a
 * caller's buffer.
 */
#include "Flayd/layout/vxq_strings.h"

#include "platform/module/string_table.h"

namespace vxq {

// The library's own texts; the kit registry names come with kit_registry_names.
KIT_STRING(IDS_NO_ERRORS, "No Errors found.");
KIT_STRING(IDS_INVALID_APPLOADER, "Invalid App Loader path.");
KIT_STRING(IDS_INVALID_GAMEAPP, "Invalid GameApp path.");
KIT_STRING(IDS_GAMEAPP_NOT_LISTED, "GameApp not in User File list.");
KIT_STRING(IDS_INVALID_USERFILE, "Invalid User File path.");
KIT_STRING(IDS_INVALID_APPLOADER_ARG, "Invalid App Loader path: \"%s\".");
KIT_STRING(IDS_INVALID_GAMEAPP_ARG, "Invalid GameApp path: \"%s\".");
KIT_STRING(IDS_GAMEAPP_NOT_LISTED_ARG, "GameApp not in User File list: \"%s\".");
KIT_STRING(IDS_INVALID_USERFILE_ARG, "Invalid User File path: \"%s\".");
KIT_STRING(IDS_INVALID_DVDROOT, "Invalid DVD Root path.");
KIT_STRING(IDS_INVALID_DVDROOT_ARG, "Invalid DVD Root path: \"%s\".");
KIT_STRING(IDS_EDITOR_TITLE, "KVX DVD File Layout Description Editor");
KIT_STRING(IDS_SUPPORTED_REVISION, "1");
KIT_STRING(IDS_INVALID_REVISION, "Invalid VXQ File Revision.");
KIT_STRING(IDS_INVALID_REVISION_ARG, "Invalid VXQ File Revision \"%d\".");

const char* VxqString(unsigned id) {
    const std::string* text = platform::ownStringTable().find(id);
    return text != nullptr ? text->c_str() : nullptr;
}

int LoadVxqString(unsigned id, char* buffer, int size) {
    // A null buffer or a size of zero or less copies nothing and returns 0 without touching the
    // table, since not even a terminating byte fits.
    if (buffer == nullptr || size <= 0) return 0;
    // The int size becomes size_t only after that check, so a negative size never turns into a
    // huge length.
    return static_cast<int>(platform::ownStringTable().load(id, buffer, static_cast<std::size_t>(size)));
}

}  // namespace vxq
