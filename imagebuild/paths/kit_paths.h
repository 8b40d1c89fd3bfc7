// The image builder's two views of a path: the kit's backslash form (drive form where the drive
// table maps the path, else the native path with backslashes) for names and rules, and the
// native path for opening files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/drives/drive_table.h"

namespace imagebuild {

// Drive form ("E:\Games\Demo") when a drive holds the path, else the absolute native path with
// every '/' turned into '\'.
std::string KitForm(std::string_view path, const platform::DriveTable& drives);

// The native path of a kit-form or native path; empty when it names an unmapped drive.
std::string NativePath(std::string_view path, const platform::DriveTable& drives);

// Opens the native path of a kit-form path, for reading ("r", "rb") or for writing from scratch
// ("w", "wb": created, or written over from its start); null when it cannot be had. Only a regular
// file is opened: for writing, a link, a FIFO, a device or a directory at the path is refused and
// left as it is. A stream opened for writing is closed by FinishWrite, which leaves the file
// holding what was written and nothing more (nothing, when nothing was).
FILE* OpenKitFile(std::string_view path, const char* mode, const platform::DriveTable& drives);

// Closes a stream written by the builder, the file cut where the writing ended: false when any
// write, the flush, the cut or the close failed.
bool FinishWrite(FILE* file);

}  // namespace imagebuild
