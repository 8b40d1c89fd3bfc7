// The installer's actions, exported by name from the library KvxCustom for whatever program takes
// the installer engine's part. (The calling convention they were written for has no meaning on
// x86-64: there is one convention there.)
#pragma once

#include "platform/ui/ui_types.h"

extern "C" {
// Creates the directory `path` with every missing parent. 1 when the directory was created; 0 when
// it existed already, when path is null or empty, or when it could not be created.
int CreatePath(const char* path);
// Lets the user choose a folder in the folder chooser, offering to create one that does not
// exist. 1 with the folder in buffer (cut to bufferSize - 1 characters), 0 when none was chosen.
int DirectorySelect(platform::ui::WindowHandle owner, char* buffer, int bufferSize, const char* initialDir,
                    const char* title);
}
