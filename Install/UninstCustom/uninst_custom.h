// The uninstaller's actions, exported by name from the library KvxUninstCustom for whatever
// program takes the installer engine's part: before the kit's files go, the emulation drive is
// unlocked and the files that arise in the kit's bin directory tree during use (compiled scripts
// ".pyc", help indexes ".GID") are deleted. (The calling convention they were written for has no
// meaning on x86-64: there is one convention there.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

extern "C" {
// Always 0: nothing that fails here stops the uninstaller.
int UninstInitialize(platform::ui::WindowHandle owner);
void UninstUnInitialize();
}

namespace uninst {

// The caption of the uninstaller's boxes.
inline constexpr const char* kCaption = "Quorvane Discwright Uninstaller";

// Runs `exe` in `dir` (joined as a path, started by argument vector with `arguments` after it) and
// waits for its end. False, after a box naming the command, when it cannot be started.
bool RunAndWait(const char* dir, const char* exe, const std::vector<std::string>& arguments, void* owner);

// True when the name's extension (from its last dot, with the dot) is ".pyc" or ".GID", in any case.
bool IsGeneratedFile(std::string_view name);

// UninstInitialize's work.
void Uninstall(void* owner);

}  // namespace uninst
