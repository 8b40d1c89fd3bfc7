/*
 * Registers the kit's registry key and value names in the module's own string table under their
 * numeric identifiers. It serves them back by identifier, either as a pointer to the table's text
 * or copied into a caller's buffer.
 */
#include "common/kit_registry_names.h"

#include "platform/module/string_table.h"

// The table travels in the string table of every module that links this object.
KIT_STRING(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, "PCMountedDVDDriveLetter");
KIT_STRING(IDS_REG_DVD_ROOT_PATH_WITHOUT_DRIVE_LETTER, "DVDRootPathWithoutDriveLetter");
KIT_STRING(IDS_REG_HOST_NAME, "HostName");
KIT_STRING(IDS_REG_INSTALL_PATH, "InstallPath");
KIT_STRING(IDS_REG_KIT_KEY, "Software\\Varnel\\Discwright\\");
KIT_STRING(IDS_REG_VERSION, "Version");
KIT_STRING(IDS_REG_KVX_MAKEBXE_PATH, "KvxMakebxePath");
KIT_STRING(IDS_REG_KVX_APPLOADER_PATH, "KvxApploaderPath");
KIT_STRING(IDS_REG_KVX_TAP_PATH, "KvxTapPath");
KIT_STRING(IDS_REG_KZM_MAKEBXE_PATH, "KzmMakebxePath");
KIT_STRING(IDS_REG_KZM_APPLOADER_PATH, "KzmApploaderPath");
KIT_STRING(IDS_REG_PW_TAP_PATH, "PwTapPath");
KIT_STRING(IDS_REG_KVX_MAKEBXE_DATE, "KvxMakebxeDate");
KIT_STRING(IDS_REG_KVX_APPLOADER_DATE, "KvxApploaderDate");
KIT_STRING(IDS_REG_KVX_TAP_DATE, "KvxTapDate");
KIT_STRING(IDS_REG_KZM_MAKEBXE_DATE, "KzmMakebxeDate");
KIT_STRING(IDS_REG_KZM_APPLOADER_DATE, "KzmApploaderDate");
KIT_STRING(IDS_REG_PW_TAP_DATE, "PwTapDate");
KIT_STRING(IDS_REG_TOOLS_KEY, "Software\\Varnel\\Pellwin Development Kit Integration\\");
KIT_STRING(IDS_REG_KVX_YKW2COMM_PATH, "KvxYkw2CommPath");
KIT_STRING(IDS_REG_KVX_YKW2COMM_DATE, "KvxYkw2CommDate");
KIT_STRING(IDS_REG_PW_YKW2COMM_PATH, "PwYkw2CommPath");
KIT_STRING(IDS_REG_PW_YKW2COMM_DATE, "PwYkw2CommDate");
KIT_STRING(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER_2, "PCMountedDVDDriveLetter");

const char* KitRegistryName(unsigned id) {
    // Hands out the table string's own characters, with nothing copied here; an unknown identifier
    // yields null.
    const std::string* text = platform::ownStringTable().find(id);
    return text != nullptr ? text->c_str() : nullptr;
}

int LoadKitRegistryName(unsigned id, char* buffer, int size) {
    // A null buffer or a non-positive size reads nothing, so load never receives a wrapped-around
    // size; for example, -1 would otherwise convert to a huge std::size_t.
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    return static_cast<int>(platform::ownStringTable().load(id, buffer, static_cast<std::size_t>(size)));
}
