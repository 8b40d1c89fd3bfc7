// Conversions between the kit's drive-form paths and native paths.
//
// Drive form: a letter, a colon and the rest ("E:\Games\Root", "e:/x", "E:" alone is the drive's
// root), or two slashes, the letter and the rest ("//e/Games/Root", also with backslashes). Both
// `\` and `/` separate. Inside a drive-form path "." components are dropped and ".." goes up one
// level but never above the drive's root. A letter that the drive table does not map, maps to a
// mount point that is no absolute path, or maps to a drive that is not there (DriveTable::isThere:
// a `fat` drive with no FAT volume mounted at its mount point), is an error. Mount points are
// compared in their lexical normal form ("/mnt//emu/." is "/mnt/emu").
//
// Every other path is taken as native (absolute or relative): its backslashes become slashes and
// it is otherwise left as it is.
#pragma once

#include "platform/base/status.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DriveTable;

// A converted path, or why there is none: UnmappedDrive (a drive-form path whose letter has no
// entry, or whose drive is not there), NotOnAnyDrive (a native path below no drive's mount point,
// toDriveForm), InvalidArgument (an empty path).
struct NativePath {
    Status status;
    std::string path;  // the converted path when status is Ok
    char letter = 0;   // the drive letter (upper-case) when the input was drive form
    explicit operator bool() const { return status.ok(); }
};

// True when `path` is in drive form (see above); `letter` receives the letter as written.
bool isDriveFormPath(std::string_view path, char* letter = nullptr);

// Drive form or native -> native path.
NativePath toNativePath(std::string_view path, const DriveTable& table);
// Same, on the machine hive's drive table read now (and the mount table, for a `fat` drive).
NativePath toNativePath(std::string_view path);
// The converted path, or "" when there is none (see toNativePath).
std::string nativePathOrEmpty(std::string_view path, const DriveTable& table);
std::string nativePathOrEmpty(std::string_view path);

// Native absolute path -> drive form with `\` separators ("E:\Games\Root"; a mount point itself
// gives "E:\"). The entry with the longest mount point that contains the path (whole components)
// wins. A drive-form input is returned normalised. Relative native paths are NotOnAnyDrive.
NativePath toDriveForm(std::string_view path, const DriveTable& table);
NativePath toDriveForm(std::string_view path);

// A path as a user gives it, made absolute: a drive-form path comes back as it is; a root-relative
// path becomes its native path on the current drive (rootRelativePath); any other path is native:
// it has its backslashes turned into slashes, is made absolute against the current directory and
// put into lexical normal form (and is only converted to slashes when that cannot be done).
std::string absolutePath(std::string_view path, const DriveTable& table);
// Same, on the machine hive's drive table, read only for a root-relative path.
std::string absolutePath(std::string_view path);
// absolutePath, then toDriveForm: the drive form of a relative, root-relative or absolute, native or
// drive-form path ("layouts\game.vxq" in /mnt/emu/Games with E: on /mnt/emu gives
// "E:\Games\layouts\game.vxq", and so does "\Games\layouts\game.vxq").
NativePath toAbsoluteDriveForm(std::string_view path, const DriveTable& table);

// True for a root-relative path: a backslash first and no drive ("\Games\f.vxq"). A path with a
// leading slash is native.
bool isRootRelativePath(std::string_view path);
// The native path of a root-relative path, which lies on the current drive: the drive whose mount
// directory holds the current directory (the longest such mount point). Outside every mapped drive
// the native root stands in ("/Games/f.vxq").
std::string rootRelativePath(std::string_view path, const DriveTable& table);
std::string rootRelativePath(std::string_view path);

// Host-path splitting with both `\` and `/` as separators.
// Index of the last separator, or npos.
std::size_t lastPathSeparator(std::string_view path);
// Everything before the last separator (without it); "" when there is none.
std::string_view pathDirectoryPart(std::string_view path);
// Everything after the last separator; the whole path when there is none.
std::string_view pathFileNamePart(std::string_view path);
bool isPathSeparator(char c);

// The components of a native path made absolute against the current directory and put into
// lexical normal form without looking at the disk ("." and ".." resolved by name, links left as
// they are), the root left out; nothing for an empty path or one that cannot be made absolute.
std::optional<std::vector<std::string>> normalPathComponents(std::string_view native);
// The components of native `path` below native `root` (none for the root itself), both taken as
// normalPathComponents; nothing when path does not lie inside root by whole components or either
// is empty or cannot be made absolute.
std::optional<std::vector<std::string>> componentsBelowRoot(std::string_view root, std::string_view path);

}  // namespace platform
