// Reading one key of a hive without parsing the rest of it. The text is looked at piece by piece,
// only the lines that open a key's section are compared with the key asked for, and only that key's
// own sections are parsed: the answers are those of parse() over the whole text (names without
// regard to case, repeated sections and names, damaged lines), at the cost of one pass over the
// bytes and the memory of one piece.
#pragma once

#include "platform/base/status.h"
#include "platform/settings/hive_format.h"
#include "platform/text/ascii.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace platform::hive {

// What a hive holds of one key.
struct KeyLookup {
    // parse() of the key's sections: that key alone, or no key when the hive has no section of it.
    HiveData sections;
    // Some key lies below the one asked for.
    bool keyBelow = false;
    // With children asked for: the name below the key of each key below it, each in the spelling
    // first met, without regard to case.
    std::set<std::string, ascii::LessIgnoringCase> children;

    // The key itself, or null (it may still be present through a key below it).
    const Key* key() const { return sections.keys().empty() ? nullptr : &sections.keys().front(); }
    bool present() const { return key() != nullptr || keyBelow; }
};

// The size of the pieces a hive file is read in: small enough that a read which is its process's
// first touches few new pages and scans in the processor's cache, large enough that a hive of
// megabytes takes few reads.
inline constexpr std::size_t kLookupPieceSize = 64u << 10;

// Finds the key `path` (normalised, see normalizeKeyPath; "" for the hive's root) in the hive file,
// read in pieces of `pieceSize` bytes (a longer line is held whole). A missing file is an empty hive
// (Ok). HiveTooLarge, with a message that names the file, for a file above kMaxHiveBytes; another
// failure for a file that cannot be read.
Status lookUpKey(const std::string& file, std::string_view path, bool withChildren, KeyLookup& out,
                 std::size_t pieceSize = kLookupPieceSize);

// The outcome of reading a hive's file that is above kMaxHiveBytes, naming the file.
Status hiveTooLarge(const std::string& file);
// True for the failure to open a hive file that is not there: an empty hive.
bool isMissingHive(const Status& opened);

// The same over a hive's text held in memory, taken in pieces in the same way.
Status lookUpKeyInText(std::string_view text, std::string_view path, bool withChildren, KeyLookup& out,
                       std::size_t pieceSize = kLookupPieceSize);

}  // namespace platform::hive
