// Help: opens one of the kit's help documents with the desktop's viewer (xdg-open), started by
// argument vector. A machine without a viewer is not an error: the caller goes on as if the help
// had been shown.
#pragma once

#include "platform/base/status.h"

#include <string>

namespace platform {

// <kit>/share/help/<name>, the directory the kit installs its help documents in (beside bin and
// lib, found from the running program).
std::string helpDocumentPath(const std::string& name);

// Starts `xdg-open <document>` (found on PATH) detached: the caller goes on at once, and the
// opener is no child of it. Ok once the opener has started (what it does later is not reported);
// Unavailable when it cannot be started.
Status openHelpDocument(const std::string& document);

}  // namespace platform
