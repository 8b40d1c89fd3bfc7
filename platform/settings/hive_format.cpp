#include "platform/settings/hive_format.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform::hive {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii::toLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at `pos`; advances `pos` past the closing quote. `out` views the text in
// `line` when it holds no escape, else in `decoded`.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& decoded, std::string_view& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    const std::size_t start = ++pos;
    bool escaped = false;
    while (pos < line.size()) {
        std::size_t plain = pos;
        while (plain < line.size() && line[plain] != '"' && line[plain] != '\\') ++plain;
        if (plain == line.size()) return false;
        if (!escaped) decoded.clear();
        if (line[plain] == '"' && !escaped) {
            out = line.substr(start, plain - start);
            pos = plain + 1;
            return true;
        }
        escaped = true;
        decoded.append(line.substr(pos, plain - pos));
        pos = plain + 1;
        if (line[plain] == '"') {
            out = decoded;
            return true;
        }
        if (pos >= line.size()) return false;
        const char e = line[pos++];
        switch (e) {
            case '\\': decoded += '\\'; break;
            case '"': decoded += '"'; break;
            case 'n': decoded += '\n'; break;
            case 'r': decoded += '\r'; break;
            case 't': decoded += '\t'; break;
            case 'x': {
                if (pos + 2 > line.size()) return false;
                const int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
                if (hi < 0 || lo < 0) return false;
                decoded += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return false;
        }
    }
    return false;
}

// The name and data of a value line that differ from the line's bytes (escapes, hex bytes): the
// entry views them here until the hive keeps the value.
struct Decoded {
    std::string name, data;
};

// Reads a value line into `value`, whose name and data then view `line` or `decoded`.
bool parseValueLine(std::string_view line, Entry& value, Decoded& decoded) {
    std::size_t pos = 0;
    if (!line.empty() && line[0] == '@') {
        value.name = {};
        pos = 1;
    } else if (!readQuoted(line, pos, decoded.name, value.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string_view rest = line.substr(pos + 1);
    if (ascii::startsWithIgnoringCase(rest, "sz:") || ascii::startsWithIgnoringCase(rest, "expand:")) {
        value.type = ascii::startsWithIgnoringCase(rest, "sz:") ? ValueType::String : ValueType::ExpandString;
        std::size_t p = rest.find(':') + 1;
        if (!readQuoted(rest, p, decoded.data, value.data) || p != rest.size()) return false;
        return true;
    }
    if (ascii::startsWithIgnoringCase(rest, "dword:")) {
        const std::string_view digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t n = 0;
        for (const char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = ValueType::Number;
        value.number = n;
        value.data = {};
        return true;
    }
    if (ascii::startsWithIgnoringCase(rest, "hex:")) {
        const std::string_view bytes = rest.substr(4);
        value.type = ValueType::Binary;
        std::string& out = decoded.data;
        out.clear();
        std::size_t p = 0;
        while (p < bytes.size()) {
            if (p + 2 > bytes.size()) return false;
            const int hi = hexDigit(bytes[p]), lo = hexDigit(bytes[p + 1]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            p += 2;
            if (p < bytes.size()) {
                if (bytes[p] != ',') return false;
                ++p;
                if (p == bytes.size()) return false;
            }
        }
        value.data = out;
        return true;
    }
    return false;
}

std::string valueLine(const Entry& value) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    if (value.name.empty())
        out += '@';
    else
        appendQuoted(out, value.name);
    out += '=';
    switch (value.type) {
        case ValueType::String:
            out += "sz:";
            appendQuoted(out, value.data);
            break;
        case ValueType::ExpandString:
            out += "expand:";
            appendQuoted(out, value.data);
            break;
        case ValueType::Number: {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "dword:%08x", value.number);
            out += buffer;
            break;
        }
        case ValueType::Binary:
            out += "hex:";
            for (std::size_t i = 0; i < value.data.size(); ++i) {
                const auto b = static_cast<unsigned char>(value.data[i]);
                if (i) out += ',';
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            break;
    }
    return out;
}

bool sameContent(const Entry& a, const SettingsValue& b) {
    return a.type == b.type && a.data == b.data && a.number == b.number;
}

}  // namespace

bool normalizeKeyPath(std::string_view in, std::string& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= in.size()) {
        std::size_t end = in.find('\\', start);
        if (end == std::string_view::npos) end = in.size();
        const std::string_view part = in.substr(start, end - start);
        if (!part.empty()) {
            for (const char c : part) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
            }
            if (!out.empty()) out += '\\';
            out.append(part);
        }
        start = end + 1;
    }
    return true;
}

std::size_t HiveData::position(std::string_view path, std::uint64_t hash) const {
    if (slots_.empty()) return kNoLine;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == kFreeSlot) return kNoLine;
        if (slot.hash == tag && ascii::equalIgnoringCase(keys_[slot.position].path, path)) return slot.position;
    }
}

void HiveData::place(std::uint64_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].position != kFreeSlot) i = (i + 1) & mask;
    slots_[i] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(position)};
}

void HiveData::reindex(std::size_t keys) {
    std::size_t size = 16;
    while (size < 2 * keys) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < keys_.size(); ++i) place(ascii::HashIgnoringCase{}(keys_[i].path), i);
}

SettingsValue Entry::value() const { return SettingsValue{std::string(name), type, std::string(data), number}; }

std::vector<SettingsValue> Key::values() const {
    std::vector<SettingsValue> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.value());
    return out;
}

HiveData& HiveData::operator=(HiveData&& other) noexcept {
    if (this == &other) return *this;
    keys_.clear();  // before the store that holds their entries goes
    store_ = std::move(other.store_);
    keys_ = std::move(other.keys_);
    lines_ = std::move(other.lines_);
    lineEnd_ = std::move(other.lineEnd_);
    nextId_ = other.nextId_;
    slots_ = std::move(other.slots_);
    return *this;
}

std::string_view HiveData::lineEnd(std::size_t n) const {
    const std::size_t next = n + 1 < lines_.size() ? lines_[n + 1].begin : text().size();
    return text().substr(next - lines_[n].endLength, lines_[n].endLength);
}

std::string_view HiveData::lineText(std::size_t n) const {
    const std::size_t next = n + 1 < lines_.size() ? lines_[n + 1].begin : text().size();
    return text().substr(lines_[n].begin, next - lines_[n].endLength - lines_[n].begin);
}

HiveData::Store& HiveData::store() {
    if (!store_) store_ = std::make_unique<Store>();
    return *store_;
}

std::string_view HiveData::hold(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* const at = static_cast<char*>(store().more.allocate(bytes.size(), 1));
    std::memcpy(at, bytes.data(), bytes.size());
    return {at, bytes.size()};
}

const Key* HiveData::findKey(std::string_view path) const {
    const std::size_t at = position(path, ascii::HashIgnoringCase{}(path));
    return at == kNoLine ? nullptr : &keys_[at];
}

std::optional<SettingsValue> HiveData::findValue(const Key& key, std::string_view name) {
    for (const auto& entry : key.entries) {
        if (ascii::equalIgnoringCase(entry.name, name)) return entry.value();
    }
    return std::nullopt;
}

void HiveData::prefetchSlot(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

std::size_t HiveData::keyFor(std::string_view path) { return keyFor(path, ascii::HashIgnoringCase{}(path)); }

std::size_t HiveData::keyFor(std::string_view path, std::uint64_t hash) {
    const std::size_t at = position(path, hash);
    if (at != kNoLine) return at;
    keys_.push_back(Key{std::string(path), std::pmr::vector<Entry>(&store().more), nextId_++});
    if (2 * keys_.size() > slots_.size())
        reindex(2 * keys_.size());
    else
        place(hash, keys_.size() - 1);
    return keys_.size() - 1;
}

void HiveData::createKey(std::string_view path) { keyFor(path); }

void HiveData::setValue(std::string_view path, const SettingsValue& value) {
    Key& key = keys_[keyFor(path)];
    for (auto& entry : key.entries) {
        if (!ascii::equalIgnoringCase(entry.name, value.name)) continue;
        if (!sameContent(entry, value)) {  // the name keeps the case it was created with
            entry.type = value.type;
            entry.data = hold(value.data);
            entry.number = value.number;
            entry.changed = true;
        }
        return;
    }
    key.entries.push_back(Entry{hold(value.name), hold(value.data), kNoLine, value.number, value.type, false});
}

bool HiveData::deleteValue(std::string_view path, std::string_view name) {
    const std::size_t at = position(path, ascii::HashIgnoringCase{}(path));
    if (at == kNoLine) return false;
    Key& key = keys_[at];
    for (std::size_t i = 0; i < key.entries.size(); ++i) {
        if (!ascii::equalIgnoringCase(key.entries[i].name, name)) continue;
        // The value's line and the later lines that repeat its name.
        if (const std::size_t line = key.entries[i].line; line != kNoLine) {
            for (std::size_t n = line; n < lines_.size(); ++n) {
                if (lines_[n].value == line) lines_[n].dropped = true;
            }
        }
        key.entries.erase(key.entries.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

std::size_t HiveData::deleteKeys(const std::function<bool(const Key&)>& doomed) {
    std::vector<bool> gone(nextId_, false);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (doomed(keys_[i])) {
            gone[keys_[i].id] = true;
            continue;
        }
        if (kept != i) keys_[kept] = std::move(keys_[i]);
        ++kept;
    }
    const std::size_t deleted = keys_.size() - kept;
    if (deleted == 0) return 0;
    keys_.resize(kept);
    // The header, value and repeat lines of the deleted keys go with them.
    for (auto& line : lines_) {
        if (line.key != kNone && gone[line.key]) line.dropped = true;
    }
    reindex(keys_.size());
    return deleted;
}

namespace {

bool commentOrBlank(std::string_view line) {
    const std::string_view text = ascii::trimBlanks(line);
    return text.empty() || text[0] == '#' || text[0] == ';';
}

}  // namespace

bool HiveData::holdsForeignLines(const Key& key) const {
    bool inKey = false;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        if (lines_[n].dropped) continue;
        const std::string_view text = ascii::trimBlanks(lineText(n));
        if (text.starts_with('[')) {
            // A header, whole or damaged, ends the section before it.
            inKey = lines_[n].key == key.id;
        } else if (inKey && lines_[n].key == kNone && !commentOrBlank(text)) {
            return true;
        }
    }
    return false;
}

bool HiveData::onlyCommentsAndBlanks() const {
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        if (!lines_[n].dropped && !commentOrBlank(lineText(n))) return false;
    }
    return true;
}

HiveData parse(std::string text) {
    HiveData data;
    data.store().text = std::move(text);
    const std::string_view all = data.store_->text;
    // Room for every line and for a key at every line that starts with '[', so that neither moves
    // as it grows (a header after blanks or a CR alone only makes them grow). For
    // settings_hive_parse_100000_vs_10000_keys: a large hive's lists are not copied as they grow.
    std::size_t ends = 0, headers = all.starts_with('[') ? 1 : 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        ends += all[i - 1] == '\n';
        headers += all[i] == '[' && (all[i - 1] == '\n' || all[i - 1] == '\r');
    }
    data.lines_.reserve(ends + 1);
    data.keys_.reserve(headers);
    data.reindex(headers);

    // A key's first values are searched one by one for a repeated name; from kFewValues on, the
    // key's names go into `named` (the key's position, then the case-folded name). No benchmark
    // asks for this (its keys hold two values each): it keeps a key of many values from costing
    // time that grows with the square of their number.
    constexpr std::size_t kFewValues = 8;
    std::unordered_map<std::string, std::size_t> named;
    const auto nameId = [](std::size_t key, std::string_view name) {
        std::string id(reinterpret_cast<const char*>(&key), sizeof key);
        id += ascii::lowerCopy(name);
        return id;
    };
    // The section being read. Its key is looked up when the section ends: the memory of the key's
    // slot, asked for at the header, is on its way while the section's lines are read, and the
    // key's values are stored in a place of their number from the start. Both for
    // settings_hive_parse_100000_vs_10000_keys: a large hive's slots are not in the cache, and
    // the lookup does not wait for each slot's memory in turn.
    struct Section {
        std::size_t header = 0;  // its line
        std::string path;
        std::uint64_t hash = 0;
        bool valid = false;
        std::vector<Entry> values;  // in the order of their lines, repeats too
    } section;
    const auto endSection = [&] {
        if (!section.valid) return;
        section.valid = false;
        const std::size_t current = data.keyFor(section.path, section.hash);
        Key& key = data.keys_[current];
        const auto id = static_cast<std::uint32_t>(key.id);
        data.lines_[section.header].key = id;
        key.lastLine = section.values.empty() ? section.header : section.values.back().line;
        // A key that comes back grows as a vector does, so that many returns cost no more.
        const std::size_t values = section.values.size();
        if (key.entries.capacity() < key.entries.size() + values)
            key.entries.reserve(std::max(key.entries.size() + values, 2 * key.entries.capacity()));
        for (const Entry& value : section.values) {
            std::size_t first = kNoLine;
            const std::size_t count = key.entries.size();
            if (count < kFewValues) {
                for (std::size_t i = 0; i < count && first == kNoLine; ++i) {
                    if (ascii::equalIgnoringCase(key.entries[i].name, value.name)) first = i;
                }
            } else {
                if (count == kFewValues) {
                    for (std::size_t i = 0; i < kFewValues; ++i) {
                        named.try_emplace(nameId(current, key.entries[i].name), i);
                    }
                }
                const auto [it, added] = named.try_emplace(nameId(current, value.name), count);
                if (!added) first = it->second;
            }
            HiveData::Line& line = data.lines_[value.line];
            line.key = id;
            if (first != kNoLine) {
                line.value = static_cast<std::uint32_t>(key.entries[first].line);  // a repeat, ignored
                continue;
            }
            line.value = static_cast<std::uint32_t>(value.line);
            key.entries.push_back(value);
        }
        section.values.clear();
    };

    Decoded decoded;
    bool endSeen = false;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = start;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r') ++end;
        std::uint8_t endLength = 1;
        if (end == all.size())
            endLength = 0;
        else if (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
            endLength = 2;
        if (endLength > 0 && !endSeen) {
            data.lineEnd_ = std::string(all.substr(end, endLength));
            endSeen = true;
        }
        const std::size_t n = data.lines_.size();
        HiveData::Line cut;
        cut.begin = start;
        cut.endLength = endLength;
        data.lines_.push_back(cut);
        const std::string_view line = ascii::trimBlanks(all.substr(start, end - start));
        start = end + endLength;

        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            endSection();
            section.header = n;
            section.valid = line.size() >= 2 && line.back() == ']' &&
                            normalizeKeyPath(line.substr(1, line.size() - 2), section.path) && !section.path.empty();
            if (section.valid) {
                section.hash = ascii::HashIgnoringCase{}(section.path);
                data.prefetchSlot(section.hash);
            }
            continue;
        }
        if (!section.valid) continue;
        Entry value;
        if (!parseValueLine(line, value, decoded)) continue;
        // What escapes made differ from the text is kept in the hive's store.
        if (value.name.data() == decoded.name.data()) value.name = data.hold(value.name);
        if (value.data.data() == decoded.data.data()) value.data = data.hold(value.data);
        value.line = n;
        section.values.push_back(value);
    }
    endSection();
    return data;
}

std::string serialize(const HiveData& data) {
    std::string out;
    out.reserve(data.text().size() + 256);
    bool open = false;  // the last line written has no line end yet
    const auto put = [&](std::string_view line, std::string_view end) {
        if (open) out += data.lineEnd_;
        out += line;
        out += end;
        open = end.empty();
    };
    if (data.lines_.empty()) {
        put("# Settings hive. One [key] line per key, then its values: "
            "\"name\"=sz:\"text\", expand:\"text\", dword:hex number, hex:bytes.",
            data.lineEnd_);
    }

    // The few lines an edit touches, in the order of the text: values written anew, and the last
    // lines of keys whose new values follow them. A key made after the read has no line and goes
    // to the end.
    std::vector<std::pair<std::size_t, const Entry*>> rewritten;
    std::vector<std::pair<std::size_t, const Key*>> extendedAfter;
    std::vector<const Key*> added;
    for (const auto& key : data.keys_) {
        bool hasNew = false;
        for (const auto& entry : key.entries) {
            if (entry.line == kNoLine)
                hasNew = true;
            else if (entry.changed)
                rewritten.emplace_back(entry.line, &entry);
        }
        if (key.lastLine == kNoLine)
            added.push_back(&key);
        else if (hasNew)
            extendedAfter.emplace_back(key.lastLine, &key);
    }
    std::sort(extendedAfter.begin(), extendedAfter.end());
    std::sort(rewritten.begin(), rewritten.end());
    const auto putNewValues = [&](const Key& key) {
        for (const auto& entry : key.entries) {
            if (entry.line == kNoLine) put(valueLine(entry), data.lineEnd_);
        }
    };

    auto nextRewritten = rewritten.begin();
    auto nextExtended = extendedAfter.begin();
    for (std::size_t n = 0; n < data.lines_.size(); ++n) {
        const std::string_view end = data.lineEnd(n);
        if (nextRewritten != rewritten.end() && nextRewritten->first == n)
            put(valueLine(*(nextRewritten++)->second), end);
        else if (!data.lines_[n].dropped)
            put(data.lineText(n), end);
        if (nextExtended != extendedAfter.end() && nextExtended->first == n) putNewValues(*(nextExtended++)->second);
    }
    for (const Key* key : added) {
        put("", data.lineEnd_);
        put("[" + key->path + "]", data.lineEnd_);
        putNewValues(*key);
    }
    return out;
}

}  // namespace platform::hive
