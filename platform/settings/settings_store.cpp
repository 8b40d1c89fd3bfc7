/*
 * Reads and writes the two settings hives. Reads go through SettingsReader, whose look-up function
 * here finds the hive's file at each call, refuses it unless the owner and mode rule holds, and
 * hands it to the hive parser; the typed reads then pick the value out of that look-up. Writes
 * normalise the key path, check the same rule through access(), and pass an edit of the parsed
 * data to hive::update with the hive's file and directory modes.
 */
#include "platform/settings/settings_store.h"

#include "platform/settings/hive_file.h"
#include "platform/settings/hive_lookup.h"
#include "platform/text/ascii.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

namespace platform {

namespace {

constexpr const char* kHiveFileName = "hive.reg";
// The machine hive is readable by everyone and the user hive by its owner only; modify picks the
// pair by hive.
constexpr unsigned kMachineFileMode = 0644;
constexpr unsigned kMachineDirMode = 0755;
constexpr unsigned kUserFileMode = 0600;
constexpr unsigned kUserDirMode = 0700;

// True when `path` is `ancestor` or lies below it (whole components, case ignored).
bool isAtOrBelow(std::string_view path, std::string_view ancestor) {
    // An empty ancestor is the hive's root, at or below which every key lies.
    if (ancestor.empty()) return true;
    if (!ascii::startsWithIgnoringCase(path, ancestor)) return false;
    // Whole components only: for ancestor "A\B" the path "a\b\c" matches, because the next
    // character is a backslash, but "A\BC" does not.
    return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

// A key is present with its own section, or through any stored key below it, as "A" is through a
// section for "A\B".
bool keyPresent(const hive::HiveData& data, std::string_view path) {
    if (data.findKey(path)) return true;
    for (const auto& key : data.keys()) {
        if (isAtOrBelow(key.path, path)) return true;
    }
    return false;
}

// The owner and mode rule of a hive: the machine hive owned by root (or, relaxed, by us), the user
// hive by us; neither writable by group or others, who could otherwise put values in, or take the
// writers' lock file away so that writers no longer exclude each other. Checked on the directory
// and, when present, the file.
bool hiveTrusted(Hive hive, const std::string& directory, const std::string& file, bool relaxed) {
    const auto trusted = [hive, relaxed](const struct stat& st) {
        const bool ours = st.st_uid == ::geteuid();
        const bool ownerOk = hive == Hive::User ? ours : st.st_uid == 0 || (relaxed && ours);
        // 022 selects the group and other write bits: mode 0664 leaves 020 and is refused, while
        // 0644 leaves 0 and passes.
        return ownerOk && (st.st_mode & 022) == 0;
    };
    struct stat st {};
    // The directory is checked with stat, which follows links. The file is checked with lstat, so
    // a link in its place is not a regular file and is refused, while a file that does not exist
    // yet is accepted.
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !trusted(st)) return false;
    if (::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !trusted(st))) return false;
    return true;
}

}  // namespace

SettingsStore::SettingsStore() : SettingsReader(&lookUpIn) {}

SettingsStore::SettingsStore(SettingsRoots roots, bool relaxedOwnership)
    : SettingsReader(&lookUpIn), explicitRoots_(true), roots_(std::move(roots)), relaxed_(relaxedOwnership) {}

std::string SettingsStore::hiveDirectory(Hive hive) const {
    const SettingsRoots roots = explicitRoots_ ? roots_ : currentSettingsRoots();
    return hive == Hive::Machine ? roots.machine : roots.user;
}

std::string SettingsStore::hiveFile(Hive hive) const { return hiveDirectory(hive) + "/" + kHiveFileName; }

namespace {

struct HiveAccess {
    std::string directory;
    std::string file;
    bool trusted = true;
};

HiveAccess access(const SettingsStore& store, Hive hive, bool relaxed) {
    HiveAccess a{store.hiveDirectory(hive), store.hiveFile(hive), true};
    struct stat st {};
    // A hive that does not exist yet reads as empty (a write makes it as the hive needs); one that
    // exists must be trusted.
    if (::stat(a.directory.c_str(), &st) == 0) a.trusted = hiveTrusted(hive, a.directory, a.file, relaxed);
    return a;
}

// The refusal of a write to a hive that is not trusted.
Status untrusted(Hive hive, const std::string& directory) {
    // The error number is 0 because the refusal comes from the rule, not from a failed call.
    return Status(
        StatusCode::AccessDenied, 0,
        std::string(hive == Hive::Machine ? "the machine" : "the user") + " hive is not trusted: " + directory);
}

// The value a read names; fills `result` with the outcome when there is none.
std::optional<SettingsValue> locate(const hive::KeyLookup& lookup, std::string_view name, StatusCode& result) {
    if (!lookup.present()) {
        result = StatusCode::KeyMissing;
        return std::nullopt;
    }
    const hive::Key* k = lookup.key();
    // A key present only through keys below it has no Key of its own, so every value name read
    // from it gives ValueMissing.
    std::optional<SettingsValue> v = k ? hive::HiveData::findValue(*k, name) : std::nullopt;
    result = v ? StatusCode::Ok : StatusCode::ValueMissing;
    return v;
}

}  // namespace

// A default store relaxes the machine hive's owner rule whenever setSettingsRoots, the environment
// or another system's root moves the roots; an explicit store keeps the flag it was made with.
bool SettingsStore::relaxed() const { return explicitRoots_ ? relaxed_ : settingsRootsOverridden(); }

std::optional<std::string> SettingsStore::readableHiveFile(Hive hive) const {
    HiveAccess a = access(*this, hive, relaxed());
    if (!a.trusted) return std::nullopt;
    return std::move(a.file);
}

Status SettingsStore::lookUpIn(const SettingsReader& reader, Hive hive, std::string_view path, bool withChildren,
                               hive::KeyLookup& out) {
    const std::optional<std::string> file = static_cast<const SettingsStore&>(reader).readableHiveFile(hive);
    if (!file) return StatusCode::KeyMissing;
    Status read = hive::lookUpKey(*file, path, withChildren, out);
    // Only HiveTooLarge keeps its status and message; any other failure to read the file becomes
    // KeyMissing.
    if (read.ok() || read == StatusCode::HiveTooLarge) return read;
    return StatusCode::KeyMissing;
}

Status SettingsReader::readValue(Hive hive, std::string_view key, std::string_view name, SettingsValue& out) const {
    std::string path;
    if (!hive::normalizeKeyPath(key, path)) return StatusCode::KeyMissing;
    hive::KeyLookup lookup;
    // Only the key itself is looked up, without children. A failed look-up ends the read with its
    // own status, and `out` is written only when the value is found.
    if (Status read = lookUp(hive, path, false, lookup); !read) return read;
    StatusCode result = StatusCode::Ok;
    std::optional<SettingsValue> v = locate(lookup, name, result);
    if (v) out = std::move(*v);
    return result;
}

Status SettingsReader::readString(Hive hive, std::string_view key, std::string_view name, std::string& out,
                                  std::size_t bufferSize) const {
    SettingsValue v;
    Status r = readValue(hive, key, name, v);
    if (r != StatusCode::Ok) return r;
    if (v.type != ValueType::String && v.type != ValueType::ExpandString) return StatusCode::WrongType;
    // bufferSize counts the terminating zero: with 4, a text of 3 bytes fits and one of 4 is
    // TooLong. Zero is tested first because bufferSize - 1 would wrap to the largest size_t and
    // let every text through.
    if (bufferSize == 0 || v.data.size() > bufferSize - 1) return StatusCode::TooLong;
    out = std::move(v.data);
    return StatusCode::Ok;
}

Status SettingsReader::readNumber(Hive hive, std::string_view key, std::string_view name, std::uint32_t& out) const {
    SettingsValue v;
    Status r = readValue(hive, key, name, v);
    if (r != StatusCode::Ok) return r;
    if (v.type != ValueType::Number) return StatusCode::WrongType;
    out = v.number;
    return StatusCode::Ok;
}

Status SettingsReader::readBinary(Hive hive, std::string_view key, std::string_view name,
                                  std::vector<std::uint8_t>& out, std::size_t bufferSize) const {
    SettingsValue v;
    Status r = readValue(hive, key, name, v);
    if (r != StatusCode::Ok) return r;
    if (v.type != ValueType::Binary) return StatusCode::WrongType;
    // There is no terminator here, so a value of exactly bufferSize bytes fits.
    if (v.data.size() > bufferSize) return StatusCode::TooLong;
    out.assign(v.data.begin(), v.data.end());
    return StatusCode::Ok;
}

bool SettingsReader::keyExists(Hive hive, std::string_view key) const {
    std::string path;
    if (!hive::normalizeKeyPath(key, path)) return false;
    hive::KeyLookup lookup;
    return lookUp(hive, path, false, lookup).ok() && lookup.present();
}

bool SettingsReader::listSubkeys(Hive hive, std::string_view key, std::vector<std::string>& out) const {
    // Cleared first, so every false result leaves `out` empty.
    out.clear();
    std::string path;
    if (!hive::normalizeKeyPath(key, path)) return false;
    hive::KeyLookup lookup;
    if (!lookUp(hive, path, true, lookup).ok()) return false;
    // The empty path is the hive's root, which is listed even when nothing marks it present.
    if (!path.empty() && !lookup.present()) return false;
    out.assign(lookup.children.begin(), lookup.children.end());
    return true;
}

bool SettingsReader::listValues(Hive hive, std::string_view key, std::vector<SettingsValue>& out) const {
    out.clear();
    std::string path;
    // The empty path, the hive's root, is refused here, though listSubkeys accepts it.
    if (!hive::normalizeKeyPath(key, path) || path.empty()) return false;
    hive::KeyLookup lookup;
    if (!lookUp(hive, path, false, lookup).ok() || !lookup.present()) return false;
    // A key present only through keys below it has no Key of its own: it lists no values and still
    // returns true.
    if (const hive::Key* k = lookup.key()) out = k->values();
    return true;
}

namespace {

Status modify(const SettingsStore& store, Hive hive, bool relaxed,
              const std::function<Status(hive::HiveData&)>& change) {
    const HiveAccess a = access(store, hive, relaxed);
    if (!a.trusted) return untrusted(hive, a.directory);
    // With an empty root the file would be "/hive.reg", so the write stops here instead.
    if (a.directory.empty()) return Status(StatusCode::NotFound, 0, "no directory for the hive");
    const bool machine = hive == Hive::Machine;
    return hive::update(a.directory, a.file, machine ? kMachineFileMode : kUserFileMode,
                        machine ? kMachineDirMode : kUserDirMode, change);
}

// The key path a write names; InvalidArgument for one with control characters or none at all.
Status writablePath(std::string_view key, std::string& path) {
    // A path of separators only, such as a single backslash, normalises to empty and names no key
    // to write.
    if (!hive::normalizeKeyPath(key, path) || path.empty()) return Status(StatusCode::InvalidArgument);
    return {};
}

Status writeValue(const SettingsStore& store, Hive hive, bool relaxed, std::string_view key, SettingsValue value) {
    std::string path;
    if (Status valid = writablePath(key, path); !valid) return valid;
    return modify(store, hive, relaxed, [&](hive::HiveData& data) {
        data.setValue(path, value);
        return Status();
    });
}

}  // namespace

Status SettingsStore::writeString(Hive hive, std::string_view key, std::string_view name, std::string_view text,
                                  ValueType type) {
    // Checked before any file is touched, so a wrong type writes nothing.
    if (type != ValueType::String && type != ValueType::ExpandString) return Status(StatusCode::InvalidArgument);
    SettingsValue v;
    v.name = std::string(name);
    v.type = type;
    v.data = std::string(text);
    return writeValue(*this, hive, relaxed(), key, std::move(v));
}

Status SettingsStore::writeNumber(Hive hive, std::string_view key, std::string_view name, std::uint32_t number) {
    SettingsValue v;
    v.name = std::string(name);
    v.type = ValueType::Number;
    v.number = number;
    return writeValue(*this, hive, relaxed(), key, std::move(v));
}

Status SettingsStore::writeBinary(Hive hive, std::string_view key, std::string_view name,
                                  const std::vector<std::uint8_t>& bytes) {
    SettingsValue v;
    v.name = std::string(name);
    v.type = ValueType::Binary;
    v.data.assign(bytes.begin(), bytes.end());
    return writeValue(*this, hive, relaxed(), key, std::move(v));
}

Status SettingsStore::createKey(Hive hive, std::string_view key) {
    std::string path;
    if (Status valid = writablePath(key, path); !valid) return valid;
    return modify(*this, hive, relaxed(), [&](hive::HiveData& data) {
        data.createKey(path);
        return Status();
    });
}

Status SettingsStore::deleteValue(Hive hive, std::string_view key, std::string_view name) {
    std::string path;
    if (Status valid = writablePath(key, path); !valid) return valid;
    return modify(*this, hive, relaxed(), [&](hive::HiveData& data) {
        // findKey misses a key present only through keys below it; such a key exists but holds no
        // values, hence ValueMissing rather than KeyMissing.
        if (!data.findKey(path))
            return Status(keyPresent(data, path) ? StatusCode::ValueMissing : StatusCode::KeyMissing);
        return data.deleteValue(path, name) ? Status() : Status(StatusCode::ValueMissing);
    });
}

Status SettingsStore::deleteKey(Hive hive, std::string_view key) {
    std::string path;
    if (Status valid = writablePath(key, path); !valid) return valid;
    return modify(*this, hive, relaxed(), [&](hive::HiveData& data) {
        // Removes the key and every key below it, by whole components: deleting "A" also removes
        // "a\B" but not "AB".
        const std::size_t deleted = data.deleteKeys([&](const hive::Key& k) { return isAtOrBelow(k.path, path); });
        return deleted > 0 ? Status() : Status(StatusCode::KeyMissing);
    });
}

Result<bool> SettingsStore::deleteKeyIfEmpty(Hive hive, std::string_view key) {
    std::string path;
    if (Status valid = writablePath(key, path); !valid) return valid;
    bool holds = false;
    const Status deleted = modify(*this, hive, relaxed(), [&](hive::HiveData& data) {
        const hive::Key* k = data.findKey(path);
        if (!k) {
            holds = keyPresent(data, path);  // present through the keys below it only
            return Status(holds ? StatusCode::Failed : StatusCode::KeyMissing);
        }
        // The key holds something when it has entries, lines the parser could not read, or a key
        // strictly below it. The size test leaves out the key itself, which isAtOrBelow also
        // matches.
        holds = !k->entries.empty() || data.holdsForeignLines(*k) ||
                std::any_of(data.keys().begin(), data.keys().end(), [&](const hive::Key& other) {
                    return other.path.size() > path.size() && isAtOrBelow(other.path, path);
                });
        // A key that holds something is not written at all.
        if (holds) return Status(StatusCode::Failed);
        // Removed by id, so that exactly the section found is deleted.
        const std::size_t id = k->id;
        data.deleteKeys([id](const hive::Key& other) { return other.id == id; });
        return Status();
    });
    // holds is tested before the status so that the Failed status of a holding key turns into
    // false. When modify fails before the edit runs, holds stays false and the error is returned.
    if (holds) return false;
    if (!deleted) return deleted;
    return true;
}

Result<bool> SettingsStore::removeIfEmpty(Hive hive) {
    const HiveAccess a = access(*this, hive, relaxed());
    if (!a.trusted) return untrusted(hive, a.directory);
    if (a.directory.empty()) return Status(StatusCode::NotFound, 0, "no directory for the hive");
    return hive::removeIfEmpty(a.directory, a.file);
}

}  // namespace platform
