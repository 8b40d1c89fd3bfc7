// Lock files: a regular file whose exclusive lock (flock) keeps the processes that take it out of
// each other's way. The lock goes with the last descriptor of the open file, at the latest when
// the process ends.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <sys/types.h>
#include <string>

namespace platform {

// A lock file opened for locking, and who may open it.
struct LockFile {
    UniqueFd fd;
    uid_t owner = 0;
    unsigned permissions = 0;  // the mode's permission bits
};

// Opens the lock file at `path`, made with `mode` when missing. A link at `path` is refused
// (ELOOP), as is anything that is no regular file (Failed with EINVAL); the open never waits (on a
// FIFO, for one). The descriptor is close-on-exec.
Result<LockFile> openLockFile(const std::string& path, unsigned mode);

// Waits for the exclusive lock of the open file and takes it; `path` names it in a failure.
Status lockExclusive(const UniqueFd& fd, const std::string& path);
// Gives the lock back before the descriptor goes.
void unlock(const UniqueFd& fd);

// The owner of the directory (or file) at `path`, as stat sees it.
Result<uid_t> ownerOf(const std::string& path);

}  // namespace platform
