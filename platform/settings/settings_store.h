// The kit's settings store: two hives of keys and typed values kept as plain text files.
//
// Hives: the machine hive (default /etc/varnel/registry) and the user hive (default
// $XDG_CONFIG_HOME/varnel/registry, else ~/.config/varnel/registry). The environment variable
// VARNEL_REGISTRY_ROOT moves both: machine hive at $VARNEL_REGISTRY_ROOT/machine, user hive at
// $VARNEL_REGISTRY_ROOT/user. The variable is ignored in a process that called
// markServiceProcess() and in set-user-id / set-group-id programs; setRoots() overrides all.
// A process that acts on another system (system_root.h) has that system's machine hive, beneath
// its root, and ignores the variable.
//
// Key paths use `\` separators ("Software\\Varnel\\Discwright"); empty components (a leading or
// trailing backslash) are ignored. Key and value names compare without regard to ASCII case and keep
// the case they were created with. The empty value name is the key's default value.
//
// The machine hive must be owned by root (or, while VARNEL_REGISTRY_ROOT, setRoots() or another
// system's root is in effect, by the current user), the user hive by the current user; neither may
// be writable by group or others (its directory, and its file when there is one). A hive that
// breaks the rule reads as missing and writes to it fail with AccessDenied: "the machine hive is
// not trusted: <directory>", or "the user hive is not trusted: <directory>".
//
// Every write is atomic (the hive file is rewritten into a temporary file beside it and renamed
// over it) and serialised between processes by an advisory lock on a lock file in the hive's
// directory, so that concurrent read-modify-write cycles of several processes lose nothing. Only
// the hive's writers can open that lock file, so no other user can keep a write waiting. Reads
// take no lock: they see either the old or the new file, never a mix.
#pragma once

#include "platform/base/status.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { Machine, User };

// Value types. The numbers are those the stored form shows.
enum class ValueType : std::uint32_t {
    String = 1,        // text
    ExpandString = 2,  // text that may hold %VARIABLE% references (not expanded by the store)
    Binary = 3,        // bytes
    Number = 4,        // 32-bit unsigned number
};

// Outcome of a read: a Status whose code is Ok, KeyMissing (the key does not exist, or the hive is
// missing, refused or unreadable), HiveTooLarge (the hive's file is above the 64 MiB the store
// reads; the message names the file), ValueMissing (the key exists but has no value of that name),
// WrongType (the value exists with a type the read does not accept) or TooLong (the value does not
// fit the caller's buffer size; nothing is returned). A read parses only the sections of the key it
// names.
//
// Outcome of a write: Ok, or InvalidArgument (a key path that is empty or holds control
// characters, a text written with a type that is not a string type), AccessDenied (a hive that is
// not trusted), KeyMissing / ValueMissing (a delete of something that does not
// exist), or another code with the errno of the failing step (the hive's directory, its lock,
// the replacement of its file). A failed write changes nothing.

// Unlimited caller buffer.
inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

struct SettingsValue {
    std::string name;  // as stored (case preserved)
    ValueType type = ValueType::String;
    std::string data;  // text for the string types, raw bytes for Binary, empty for Number
    std::uint32_t number = 0;
};

// Where the two hives lie.
struct SettingsRoots {
    std::string machine;  // directory of the machine hive
    std::string user;     // directory of the user hive
};

// Marks this process as the service: from now on VARNEL_REGISTRY_ROOT and VARNEL_SYSTEM_ROOT are
// ignored.
void markServiceProcess();
bool isServiceProcess();

// The value of an environment variable that moves one of the kit's places for tests, as
// VARNEL_REGISTRY_ROOT moves the hives; nothing when it is unset or empty, and in a process that
// ignores such variables: the service (markServiceProcess()) and set-user-id or set-group-id
// programs.
std::optional<std::string> environmentOverride(const char* variable);

// The roots in effect for this process: setRoots() if called, else the environment override
// (where honoured), else the defaults.
SettingsRoots currentSettingsRoots();

// Moves both hives for this process (tests). An empty SettingsRoots{} restores the default rule.
void setSettingsRoots(const SettingsRoots& roots);

// True while the roots come from setSettingsRoots() or the environment override.
bool settingsRootsOverridden();

namespace hive {
struct KeyLookup;
}

// The reads of the settings store. A SettingsStore answers them from the hive files as they are at
// each call; a SettingsSnapshot from each hive as it read it first.
//
// The kind of reader is told by the look-up function it is made with rather than by virtual
// functions: the settings library is linked into several of the kit's shared libraries, and a
// class with a table of virtual functions would have one copy of that table in each.
class SettingsReader {
public:
    // String or expandable string. `bufferSize` counts bytes including the terminating zero, as a
    // caller's char buffer would: a text of bufferSize-1 characters fits, a longer one is TooLong.
    Status readString(Hive hive, std::string_view key, std::string_view name, std::string& out,
                      std::size_t bufferSize = kNoSizeLimit) const;
    Status readNumber(Hive hive, std::string_view key, std::string_view name, std::uint32_t& out) const;
    // Binary; `bufferSize` is the byte capacity of the caller's buffer.
    Status readBinary(Hive hive, std::string_view key, std::string_view name, std::vector<std::uint8_t>& out,
                      std::size_t bufferSize = kNoSizeLimit) const;
    // Any type.
    Status readValue(Hive hive, std::string_view key, std::string_view name, SettingsValue& out) const;

    bool keyExists(Hive hive, std::string_view key) const;

    // Names of the direct sub-keys (as stored), sorted without regard to case; false when the key
    // is missing.
    bool listSubkeys(Hive hive, std::string_view key, std::vector<std::string>& out) const;
    // Values of the key in stored order; false when the key is missing.
    bool listValues(Hive hive, std::string_view key, std::vector<SettingsValue>& out) const;

protected:
    // What the hive holds of the key at the normalised `path` (and, asked for, the names of the
    // keys below it): Ok; KeyMissing for a hive that is refused or cannot be read; HiveTooLarge for
    // one whose file is above the bound.
    using LookUp = Status (*)(const SettingsReader& reader, Hive hive, std::string_view path, bool withChildren,
                              hive::KeyLookup& out);
    explicit SettingsReader(LookUp lookUp) : lookUp_(lookUp) {}
    ~SettingsReader() = default;

private:
    Status lookUp(Hive hive, std::string_view path, bool withChildren, hive::KeyLookup& out) const {
        return lookUp_(*this, hive, path, withChildren, out);
    }

    LookUp lookUp_;
};

class SettingsStore : public SettingsReader {
public:
    // A store on the process's current roots (re-read on every call).
    SettingsStore();
    // A store on explicit roots; `relaxedOwnership` accepts a machine hive owned by the
    // current user (as under the override).
    SettingsStore(SettingsRoots roots, bool relaxedOwnership);

    // --- writes (each creates missing keys) ---
    Status writeString(Hive hive, std::string_view key, std::string_view name, std::string_view text,
                       ValueType type = ValueType::String);
    Status writeNumber(Hive hive, std::string_view key, std::string_view name, std::uint32_t number);
    Status writeBinary(Hive hive, std::string_view key, std::string_view name, const std::vector<std::uint8_t>& bytes);
    Status createKey(Hive hive, std::string_view key);
    // ValueMissing (or KeyMissing) when the value did not exist.
    Status deleteValue(Hive hive, std::string_view key, std::string_view name);
    // Deletes the key with all its sub-keys and values; KeyMissing when it did not exist.
    Status deleteKey(Hive hive, std::string_view key);
    // Deletes the key when it holds nothing: no value, no sub-key and, in its sections, no line
    // the reader cannot parse (a hand edit keeps its key; comments and blank lines stay where they
    // are and keep nothing). True when deleted, false when it holds something and stays as it
    // was; KeyMissing when it did not exist.
    Result<bool> deleteKeyIfEmpty(Hive hive, std::string_view key);
    // Removes a hive that holds nothing but comments and blank lines (a line the reader cannot
    // parse keeps it, as a key does): its file, the temporary files killed writers left beside
    // it, its lock files, and its directory when nothing else is left in it. True when the hive
    // is gone or never was, false when it holds more and stays as it was; AccessDenied for a
    // hive that is not trusted. For the kit's removal, when none of its programs writes
    // the hive: the lock file goes with the hive, so a writer that waits for it meanwhile is no
    // longer serialised with later ones.
    Result<bool> removeIfEmpty(Hive hive);

    // Directory and file of a hive as this store uses them.
    std::string hiveDirectory(Hive hive) const;
    std::string hiveFile(Hive hive) const;

    // The file of the hive when this store may read it (the hives' owner and mode rule), else
    // nothing.
    std::optional<std::string> readableHiveFile(Hive hive) const;

private:
    static Status lookUpIn(const SettingsReader& reader, Hive hive, std::string_view path, bool withChildren,
                           hive::KeyLookup& out);
    bool relaxed() const;

    bool explicitRoots_ = false;
    SettingsRoots roots_;
    bool relaxed_ = false;
};

}  // namespace platform
