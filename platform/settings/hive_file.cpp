#include "platform/settings/hive_file.h"

#include "platform/base/directories.h"
#include "platform/base/file_lock.h"
#include "platform/base/read_file.h"
#include "platform/tmpfile/atomic_replace.h"
#include "platform/tmpfile/temp_file.h"

#include <unistd.h>
#include <cerrno>

namespace platform::hive {

Status load(const std::string& file, HiveData& out) {
    out = HiveData{};
    Result<std::string> text = readWholeFile(file, kMaxHiveBytes);
    if (!text) {
        const int error = text.status().errorNumber();
        return error == ENOENT || error == ENOTDIR ? Status() : text.status();
    }
    out = parse(std::move(*text));
    return {};
}

namespace {

// The writers' lock file. Whoever holds a descriptor of it can keep every writer waiting, so only
// the writers may open it: it is made 0600, and one that is open to anyone else, or belongs to
// somebody who neither writes nor owns the directory, is refused. (The hive file itself is open to
// its readers, who read the replaced file without any lock. The lock file of earlier builds,
// ".hive.lock", was as open as the hive file; it is no longer used.)
constexpr const char* kWritersLockName = ".writers.lock";

Result<UniqueFd> lockWriters(const std::string& directory) {
    const std::string path = directory + "/" + kWritersLockName;
    const Result<uid_t> directoryOwner = ownerOf(directory);
    if (!directoryOwner) return directoryOwner.status();
    Result<LockFile> lock = openLockFile(path, 0600);
    if (!lock) return lock.status();
    if ((lock->permissions & 077) != 0 || (lock->owner != ::geteuid() && lock->owner != *directoryOwner)) {
        return Status(StatusCode::AccessDenied, 0,
                      path + " is open to other users, who could keep every writer waiting: remove it");
    }
    if (Status locked = lockExclusive(lock->fd, path); !locked) return locked;
    return std::move(lock->fd);
}

}  // namespace

Status update(const std::string& directory, const std::string& file, unsigned fileMode, unsigned dirMode,
              const std::function<Status(HiveData&)>& change) {
    if (Status made = makeDirectories(directory, dirMode); !made) return made;
    Result<UniqueFd> lock = lockWriters(directory);
    if (!lock) return lock.status();
    // Every writer holds the lock until its rename: a temporary file beside the hive now is one that
    // a writer killed before its rename left behind. One that cannot be removed now is tried again
    // by the next writer; it is in nobody's way.
    ignoreStatus(removeLeftTemporaries(file));
    HiveData data;
    Status outcome;
    if (const Status loaded = load(file, data); !loaded) {
        outcome = Status(StatusCode::Failed, loaded.errorNumber(), "cannot read " + file);
    } else if (outcome = change(data); outcome) {
        outcome = atomicReplace(file, serialize(data), platform::ReplaceOptions::withMode(fileMode));
    }
    unlock(*lock);
    return outcome;
}

Result<bool> removeIfEmpty(const std::string& directory, const std::string& file) {
    if (const Result<uid_t> there = ownerOf(directory); !there) {
        if (there.status().errorNumber() == ENOENT) return true;
        return there.status();
    }
    Result<UniqueFd> lock = lockWriters(directory);
    if (!lock) return lock.status();
    HiveData data;
    if (const Status loaded = load(file, data); !loaded) {
        return Status(StatusCode::Failed, loaded.errorNumber(), "cannot read " + file);
    }
    if (!data.onlyCommentsAndBlanks()) return false;
    // The hive's own files: the hive, what killed writers left beside it, the lock file of earlier
    // builds, and the writers' lock, which this call holds. A left temporary file that cannot go
    // keeps the directory, as anything else in it does.
    ignoreStatus(removeLeftTemporaries(file));
    for (const std::string& path : {file, directory + "/.hive.lock", directory + "/" + kWritersLockName}) {
        if (Status removed = removeFile(path); !removed) return removed;
    }
    // Anything else in the directory keeps it; the hive is gone all the same.
    if (const Result<bool> removed = removeDirectoryIfEmpty(directory); !removed) return removed.status();
    return true;
}

}  // namespace platform::hive
