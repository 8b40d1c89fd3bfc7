// The stored form of one settings hive: its text, read and written without touching a disk (the
// hive file and its locked update are in hive_file.h).
//
//   # comment lines start with '#' or ';'
//   [Software\Varnel\Discwright]
//   "InstallPath"=sz:"/opt/varnel"
//   "Path"=expand:"%HOME%\\x"
//   "Count"=dword:0000000a
//   "Blob"=hex:01,ff
//   @=sz:"the key's default value"
//
// Names and texts are quoted; inside quotes \\ \" \n \r \t and \xHH escape. A line ends with LF,
// CR LF or CR. Comments, blank lines, damaged lines, values before any key and values that repeat
// a name their key already has mean nothing to the data.
//
// A person may edit the file, so a rewrite changes only what the data changed: every other line
// stays as it was, byte for byte, its line end included. A changed value is written anew on its
// own line; the lines of a deleted value (and its repeats) or key go; a new value follows the last
// line of its key; a new key goes to the end of the file after a blank line. New lines end as the
// file's first line does (LF for a new file).
#pragma once

#include "platform/settings/settings_store.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hive {

inline constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

// The largest hive file the store reads (its text stays below 4 GiB, as parse needs).
inline constexpr std::size_t kMaxHiveBytes = 64u << 20;
static_assert(kMaxHiveBytes < std::numeric_limits<std::uint32_t>::max());

// A value and where it lies in the text it was read from. Its name and data are held by its
// HiveData: in the text where they stand there as they are, else in the hive's own store. An entry
// (and a key, which holds entries) is good while its HiveData lives; value() makes a copy that
// stands alone.
struct Entry {
    std::string_view name;
    std::string_view data;
    std::size_t line = kNoLine;  // kNoLine for a value that is not in the text yet
    std::uint32_t number = 0;
    ValueType type = ValueType::String;
    bool changed = false;  // the line is to be written anew from the value

    SettingsValue value() const;
};

struct Key {
    std::string path;                 // components joined by '\', case as first created
    std::pmr::vector<Entry> entries;  // the values in stored order, in their HiveData's store
    std::size_t id = 0;               // the key's number, unique in its HiveData
    std::size_t lastLine = kNoLine;   // its last line in the text read; kNoLine for a key made since

    std::vector<SettingsValue> values() const;
};

// One hive: its keys and values, and the text they were read from.
class HiveData {
public:
    HiveData() = default;
    HiveData(HiveData&&) noexcept = default;
    HiveData& operator=(HiveData&& other) noexcept;
    ~HiveData() = default;  // the keys go before the store that holds their values

    const std::vector<Key>& keys() const { return keys_; }

    // The key of a normalised path (names compared without regard to case), or null.
    const Key* findKey(std::string_view path) const;
    static std::optional<SettingsValue> findValue(const Key& key, std::string_view name);

    // Edits of the data; `path` is normalised and not empty. A missing key is made.
    void createKey(std::string_view path);
    // Replaces the value of the same name (which keeps its spelling) or adds the value.
    void setValue(std::string_view path, const SettingsValue& value);
    // False when the key or the value is missing.
    bool deleteValue(std::string_view path, std::string_view name);
    // Deletes each key that `doomed` names; gives the number deleted.
    std::size_t deleteKeys(const std::function<bool(const Key&)>& doomed);

    // Whether a section of the key holds a line that is none of its own (its header, values and
    // repeats), no comment and not blank: a line the reader cannot parse, such as a hand edit.
    bool holdsForeignLines(const Key& key) const;
    // Whether the text holds nothing but comments and blank lines (after the edits).
    bool onlyCommentsAndBlanks() const;

    friend HiveData parse(std::string text);
    friend std::string serialize(const HiveData& data);

private:
    // A line ends where the next one begins, less its line end. The numbers of the lines and keys
    // of a text below 4 GiB fit 32 bits (a hive file holds at most kMaxHiveBytes).
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    struct Line {
        std::size_t begin = 0;
        std::uint32_t key = kNone;    // id of the key whose header, value or repeat the line is
        std::uint32_t value = kNone;  // for a value or a repeat: the line of the value
        std::uint8_t endLength = 0;   // 0 (last line without an end), 1 (LF or CR) or 2 (CR LF)
        bool dropped = false;
    };
    std::string_view lineText(std::size_t n) const;  // without its line end
    std::string_view lineEnd(std::size_t n) const;

    // Open addressing over the case-folded hash of the paths; at most half the slots are used. A
    // slot keeps 32 bits of the hash, and the path decides: eight bytes a slot keep the table of a
    // large hive small enough to stay in the cache. For the growth of a large hive's parse over a
    // small one's: settings_hive_parse_100000_vs_10000_keys.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kFreeSlot;  // in keys_
    };
    static constexpr std::uint32_t kFreeSlot = std::numeric_limits<std::uint32_t>::max();

    std::size_t keyFor(std::string_view path);  // the key's position; made when missing
    std::size_t keyFor(std::string_view path, std::uint64_t hash);
    // Asks for the memory of the slot where a path of this hash is looked up, ahead of the lookup.
    void prefetchSlot(std::uint64_t hash) const;
    std::size_t position(std::string_view path, std::uint64_t hash) const;
    void place(std::uint64_t hash, std::size_t position);
    void reindex(std::size_t keys);  // slots for at least `keys` keys, filled from keys_

    // The text read, the names and data that do not stand in it as they are, and the keys' lists
    // of entries. Held apart from the data, so that the entries stay where they are when the data
    // moves; all freed at once, and no allocation of its own for each value read (for
    // settings_hive_parse_100000_vs_10000_keys).
    struct Store {
        std::string text;
        std::pmr::monotonic_buffer_resource more;
    };
    std::string_view text() const { return store_ ? std::string_view(store_->text) : std::string_view(); }
    std::string_view hold(std::string_view bytes);  // a copy in the store
    Store& store();                                 // made when missing

    std::unique_ptr<Store> store_;
    std::vector<Line> lines_;
    std::string lineEnd_ = "\n";
    std::vector<Key> keys_;
    std::size_t nextId_ = 0;
    std::vector<Slot> slots_;
};

// Key path without empty components ("\\A\\\\B\\" -> "A\\B"); false for a path with control
// characters.
bool normalizeKeyPath(std::string_view in, std::string& out);

// Reads a hive's text (below 4 GiB) in time linear in its size.
HiveData parse(std::string text);
std::string serialize(const HiveData& data);

}  // namespace platform::hive
