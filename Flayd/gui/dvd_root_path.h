// Paths below the DVD root as the editor's lists and dialogs use them: the root as the description
// gives it (normalised), the path of a chosen file or folder relative to it, and the native path
// of a user-file entry for asking the file system about it.
//
// A chosen path counts as below the root only by whole components of both paths, made absolute
// and normalised without looking at the disk; a path that would be cut to fit the kit's 260-byte
// path buffers is refused rather than cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/confine/real_root.h"

namespace flaydgui {

// The longest full path the editor takes (the kit's path buffers hold 259 characters).
inline constexpr std::size_t kMaxFullPathLength = 259;

// A copy of the description's DVD root passed through the path normaliser.
std::string NormalizedDvdRoot(DvdFileLayoutDescriptor* descriptor);

// The part of `chosen` below `root`, its components joined with '\' ("" for the root itself);
// nothing when chosen does not lie inside root or either path cannot be mapped to a native one.
std::optional<std::string> RelativeToDvdRoot(const std::string& root, const std::string& chosen);

// The root joined with a user-file path (AppendPath's rule); nothing when the result is longer
// than kMaxFullPathLength.
std::optional<std::string> FullEntryPath(const std::string& root, const std::string& entryPath);

// Whether two paths in the kit's form name the same folder: the same directory on disk when both
// exist (so a case-insensitive volume matches in any letter case and a case-sensitive one does
// not), else the same text without regard to ASCII case.
bool SameFolder(const std::string& a, const std::string& b);

// The size of the file at a full path in the kit's path form, when that path leads, with its links
// followed, to a file or a directory inside the DVD root `root`: 0 for a directory; nothing when its
// status cannot be read or it leads out of the DVD root. `held`, when it holds that root, answers
// (with the directories it holds from the lookups before); else the root is resolved for this call.
std::optional<std::uint64_t> FileSizeInDvdRoot(const std::string& root, const std::string& fullPath,
                                               platform::confine::RealRoot* held = nullptr);

}  // namespace flaydgui
