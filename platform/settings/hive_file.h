// The stored form of one settings hive and its locked, atomic update.
//
//   # comment lines start with '#' or ';'
//   [Software\Varnel\Discwright]
//   "InstallPath"=sz:"/opt/varnel"
//   "Path"=expand:"%HOME%\\x"
//   "Count"=dword:0000000a
//   "Blob"=hex:01,ff
//   @=sz:"the key's default value"
//
// Names and texts are quoted; inside quotes \\ \" \n \r \t and \xHH escape. Malformed lines are
// skipped (and not written back).
#pragma once

#include "platform/settings/settings_store.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hive {

struct Key {
    std::string path;  // components joined by '\', case as first created
    std::vector<SettingsValue> values;
};

struct HiveData {
    std::vector<Key> keys;
};

// Key path without empty components ("\\A\\\\B\\" -> "A\\B"); false for a path with control
// characters.
bool normalizeKeyPath(std::string_view in, std::string& out);

HiveData parse(std::string_view text);
std::string serialize(const HiveData& data);

// Reads the hive file; a missing file is an empty hive (true), an unreadable or oversized one
// false.
bool load(const std::string& file, HiveData& out);

// Under an exclusive lock on the hive's lock file: loads the file, lets `change` edit the data
// (a failing Status from it aborts without writing and is returned), writes the result atomically
// with `fileMode`. Creates the directory (with `dirMode`) when missing.
Status update(const std::string& directory, const std::string& file, unsigned fileMode, unsigned dirMode,
              const std::function<Status(HiveData&)>& change);

}  // namespace platform::hive
