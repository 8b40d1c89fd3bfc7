// The settings hive's file on disk: its read, and its update and removal under the writers' lock.
#pragma once

#include "platform/settings/hive_format.h"

#include <functional>
#include <string>

namespace platform::hive {

// Reads the hive file; a missing file is an empty hive (Ok). An unreadable one fails with the
// read's cause, an oversized one with TooLong.
Status load(const std::string& file, HiveData& out);

// Under an exclusive lock on the hive's lock file: loads the file, lets `change` edit the data
// (a failing Status from it aborts without writing and is returned), writes the result atomically
// with `fileMode`. Creates the directory (with `dirMode`) when missing. Temporary files that
// earlier writers left beside the hive when they were killed before their rename are removed first.
// The lock file is private to its owner (0600) whatever `fileMode` is; one that other users could
// open is refused (AccessDenied), for whoever holds it open could keep every writer waiting.
Status update(const std::string& directory, const std::string& file, unsigned fileMode, unsigned dirMode,
              const std::function<Status(HiveData&)>& change);

// Under the same lock, when the hive file holds nothing but comments and blank lines (a line the
// reader cannot parse keeps it, as a key does): deletes the file, the temporary files
// killed writers left beside it and the lock files (the writers' and that of earlier builds), then
// the directory if nothing else is left in it. True when the hive is gone (or never was), false
// when it holds more and stays as it was.
Result<bool> removeIfEmpty(const std::string& directory, const std::string& file);

}  // namespace platform::hive
