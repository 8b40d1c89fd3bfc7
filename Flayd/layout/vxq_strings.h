#pragma once

// The layout library's string table: its message texts and the kit's registry names.

#include "common/kit_registry_names.h"

namespace vxq {

constexpr int kVxqStringBufferSize = 260;

enum VxqStringId : unsigned {
    IDS_NO_ERRORS = 57345,
    IDS_INVALID_APPLOADER = 57346,
    IDS_INVALID_GAMEAPP = 57347,
    IDS_GAMEAPP_NOT_LISTED = 57348,
    IDS_INVALID_USERFILE = 57349,
    IDS_INVALID_APPLOADER_ARG = 57350,
    IDS_INVALID_GAMEAPP_ARG = 57351,
    IDS_GAMEAPP_NOT_LISTED_ARG = 57352,
    IDS_INVALID_USERFILE_ARG = 57353,
    IDS_INVALID_DVDROOT = 57354,
    IDS_INVALID_DVDROOT_ARG = 57355,
    IDS_EDITOR_TITLE = 57356,
    IDS_SUPPORTED_REVISION = 57361,
    IDS_INVALID_REVISION = 57362,
    IDS_INVALID_REVISION_ARG = 57363,
};

// The text of id (a VxqStringId or a KitRegistryNameId), or null when the table lacks it.
const char* VxqString(unsigned id);

// Copies the text of id into buffer (size bytes, cut to size - 1 characters); returns the number of
// characters copied, 0 and an empty buffer for an unknown id.
int LoadVxqString(unsigned id, char* buffer, int size);

}  // namespace vxq
