// Zephlor: shows the versions of the kit's programs and libraries through the about and version
// dialog library. The programs are the regular executable files of the kit's bin directory, the
// libraries the lib*.so files of its lib directory, each group sorted by name without regard to
// case, the programs first. The dialog gets one directory, bin, so the libraries are named
// relative to it ("../lib/libVXQ.so").
#pragma once

#include <string>

#include "Zephlor/str_array.h"
#include "platform/module/module.h"

namespace zephlor {

// Adds the names of the installation below the native path `nativeRoot` to `names`. False when its
// bin directory cannot be read.
bool CollectNames(const std::string& nativeRoot, TStrArray& names);

// The whole program, with the version dialog library at `libraryPath`, which stays loaded in
// `library` afterwards. Returns the exit code: 0 after the dialog and when there is nothing to
// list, 1 when the installation path is unknown or the dialog cannot be shown.
int RunVersionTool(const std::string& libraryPath, platform::Module& library);

}  // namespace zephlor
