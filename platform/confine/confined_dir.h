// Files opened beneath one directory, for names that come from outside the program.
//
// A name is a relative path with '/' separators. It is resolved component by component
// beneath the root: ".." components, absolute names and empty names are refused, and no
// symbolic link is followed anywhere on the way (a link as a directory of the name fails the open
// with ENOTDIR; one at the name itself is refused or replaced, see openForWrite). Only regular
// files are opened.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace platform::confine {

class ConfinedDir {
public:
    ConfinedDir() = default;
    ConfinedDir(const ConfinedDir&) = delete;
    ConfinedDir& operator=(const ConfinedDir&) = delete;

    // Takes the directory as root ("." for the current directory).
    Status open(const std::string& directory);
    bool isOpen() const { return rootFd_.valid(); }

    // How an existing file is treated when opened for writing.
    enum class WriteMode { Replace, Append };

    // Opens (creating it with mode 0666 less the umask when missing) a regular file beneath
    // the root for binary writing. Replace deletes the name first and makes the file anew with a
    // create that fails when anything stands at the name (EEXIST), so that another name of the old
    // file (a hard link) keeps the old content; a symbolic link at the name is deleted itself, and
    // what it names is never touched. Where the name cannot be deleted, the file is cut in place.
    // Append writes at the end of the existing file and refuses a link at the name. Either way a
    // file that has other names as well is refused rather than written (when the deletion failed,
    // or for Append), and what stands at the name must be nothing, a regular file or, for Replace,
    // a link (checkDestination; nothing is deleted otherwise).
    // Failures carry the errno: EINVAL for a refused name, ELOOP/ENOTDIR for a link (on the way,
    // or at the name for Append), EISDIR or EINVAL for something that is not a regular file, EMLINK
    // for a file of other names, EEXIST for a name taken again after its deletion, else the open's
    // own cause.
    Result<std::FILE*> openForWrite(const std::string& name, WriteMode mode) const;

private:
    UniqueFd rootFd_;
};

// True when the name may be resolved beneath a root: relative, not empty, no ".."
// component, no control character.
bool nameIsConfinable(const std::string& name);

// Modification time of an open file.
Result<std::time_t> modificationTime(std::FILE* file);

}  // namespace platform::confine
