// The about and version dialog library's interface: the exports that the editor and the version
// tool look up by name, and the dialog object they return.
#pragma once

#include "platform/ui/ui_types.h"

// The object both exports return. Operations in slot order; the caller ends it with Release and
// does not touch it again.
class VersionDialog {
public:
    // Adds texts shown below the file list, one line each, up to a null pointer.
    virtual void AddText(const char* text, ...) = 0;
    // The directory of the named files (with or without a closing separator).
    virtual void SetDirectory(const char* directory) = 0;
    // Shows the dialog; returns when the user closes it.
    virtual void Show() = 0;
    virtual void Release() = 0;

protected:
    ~VersionDialog() = default;
};

extern "C" {
// Present so that its existence can be checked; returns nothing useful.
void* GetPopupMsgObj();
// owner, title, product name, product version, then file names, then a null pointer.
VersionDialog* GetAboutDialog(platform::ui::WindowHandle owner, const char* title, const char* productName,
                              const char* productVersion, ...);
VersionDialog* GetVersionDialog(int count, char** fileNames);
}

using GetAboutDialogFn = VersionDialog* (*)(platform::ui::WindowHandle, const char*, const char*, const char*, ...);
using GetVersionDialogFn = VersionDialog* (*)(int, char**);

// Ids of the dialog's controls.
inline constexpr int kVersionListId = 100;
inline constexpr int kVersionTextId = 101;
