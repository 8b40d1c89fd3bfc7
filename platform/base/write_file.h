// Opening files the kit writes as output (tables, maps, logs, the boot info file, files sent by a
// peer), and the rule every writer of the kit keeps at its destination.
//
// What stands at a destination must be nothing or a regular file. A directory, a pipe, a device
// or a socket there is refused before anything is opened, made or written, so that a FIFO never
// holds a writer waiting for a reader and a device node is never written or replaced. The check is
// checkDestination; openDestination (files written in place) and atomicReplace (files replaced by
// a rename) both go through it.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

namespace platform {

// What a writer does with a symbolic link that stands at its destination (the last component of
// the name; the directories on the way are resolved as usual).
enum class LinkAtDestination {
    Refused,   // the write fails with ELOOP; nothing is written, the link and what it names stay
    Replaced,  // the link itself gives way to the new file; what it names is never touched
};

// Ok when nothing stands at `name` (relative to the directory `directoryFd`, or to the current
// directory for AT_FDCWD) or a regular file does, and for a link where links are replaced.
// Otherwise InvalidArgument with EISDIR for a directory, EINVAL for a pipe, device or socket, and
// ELOOP for a link where links are refused. The name's last component is never followed. Failures
// of the look-up itself (a directory on the way missing, no search permission) carry their errno.
Status checkDestination(int directoryFd, const std::string& name, LinkAtDestination link);
Status checkDestination(const std::string& path, LinkAtDestination link);

enum class WriteMode {
    Truncate,  // created when missing, else cut to 0 bytes
    Append,    // created when missing; every write goes to its end
    InPlace,   // an existing file (ENOENT when missing), written from its start without being cut
    Create,    // a new file: EEXIST when anything stands at the name, a link too (never followed)
    // Created when missing, else written from its start over what it holds and cut where the
    // writing ends when the stream is closed by closeOverwritten: the file then holds what was
    // written, as with Truncate, but a file rewritten at about its old size keeps its blocks and
    // its cached pages instead of giving them up and taking new ones.
    Overwrite,
};

// Whether a file that has other names as well (hard links) may be written.
enum class OtherNames { Allowed, Refused };

// Opens a destination for writing after checkDestination with links refused; the open itself
// never blocks and takes no controlling terminal, and a file that turns out not to be a regular
// one (it was swapped after the check) is refused as the check refuses it. A new file gets 0666
// less the umask. With OtherNames::Refused a file of more than one name fails with EMLINK before
// it is cut or written. The descriptor is close-on-exec and blocking.
Result<UniqueFd> openDestination(int directoryFd, const std::string& name, WriteMode mode,
                                 OtherNames otherNames = OtherNames::Allowed);

// openDestination for a path, as a binary stdio stream; the caller closes it (fclose, or
// closeOverwritten for WriteMode::Overwrite).
Result<std::FILE*> openForWriting(const std::string& path, WriteMode mode);

// Closes a stream opened with WriteMode::Overwrite: flushes it, cuts the file where the writing
// ended (the old bytes after it go) and closes it, whatever failed on the way. The failure of the
// flush, the cut or the close.
Status closeOverwritten(std::FILE* file);

}  // namespace platform
