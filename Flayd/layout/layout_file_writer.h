#pragma once

// The text of a layout description file, as the writer lays it out: Windows line ends, the three
// header sections with "0x%X" numbers, then [FileAlignment] and [UserFiles].

#include "Flayd/layout/file_alignment_array.h"
#include "Flayd/layout/header_field.h"
#include "Flayd/layout/user_file_array.h"

#include <string>

namespace vxq {

void AppendHeaderSections(std::string& out, const HeaderField* fields);
void AppendAlignmentLine(std::string& out, const FileAlignmentRecord& record);
void AppendUserFileLine(std::string& out, const UserFileRecord& record);

// Writes text to a new file beside path and renames it over path (the old file's mode kept). A file
// at path without write permission for its owner is not replaced. On any failure the temporary file
// is removed, path is left as it was, and the answer is false.
bool ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace vxq
