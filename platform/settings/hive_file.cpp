#include "platform/settings/hive_file.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"
#include "platform/text/ascii.h"
#include "platform/tmpfile/temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace platform::hive {

namespace {

constexpr std::size_t kMaxHiveBytes = 64u << 20;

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

// Reads a quoted text at `pos`; advances `pos` past the closing quote.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        const char e = line[pos++];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (pos + 2 > line.size()) return false;
                const int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return false;
        }
    }
    return false;
}

bool parseValueLine(std::string_view line, SettingsValue& value) {
    std::size_t pos = 0;
    if (!line.empty() && line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else if (!readQuoted(line, pos, value.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string_view rest = line.substr(pos + 1);
    if (ascii::startsWithIgnoringCase(rest, "sz:") || ascii::startsWithIgnoringCase(rest, "expand:")) {
        value.type = ascii::startsWithIgnoringCase(rest, "sz:") ? ValueType::String : ValueType::ExpandString;
        std::size_t p = rest.find(':') + 1;
        if (!readQuoted(rest, p, value.data) || p != rest.size()) return false;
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
        value.data.clear();
        return true;
    }
    if (ascii::startsWithIgnoringCase(rest, "hex:")) {
        const std::string_view bytes = rest.substr(4);
        value.type = ValueType::Binary;
        value.data.clear();
        std::size_t p = 0;
        while (p < bytes.size()) {
            if (p + 2 > bytes.size()) return false;
            const int hi = hexDigit(bytes[p]), lo = hexDigit(bytes[p + 1]);
            if (hi < 0 || lo < 0) return false;
            value.data += static_cast<char>(hi * 16 + lo);
            p += 2;
            if (p < bytes.size()) {
                if (bytes[p] != ',') return false;
                ++p;
                if (p == bytes.size()) return false;
            }
        }
        return true;
    }
    return false;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string valueLine(const SettingsValue& value) {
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

bool sameContent(const SettingsValue& a, const SettingsValue& b) {
    return a.type == b.type && a.data == b.data && a.number == b.number;
}

// The line after which a key's new values go: its last line in the text, or kNoLine.
std::size_t lastLineOf(const Key& key) {
    std::size_t last = kNoLine;
    const auto see = [&last](std::size_t line) {
        if (line != kNoLine && (last == kNoLine || line > last)) last = line;
    };
    for (const std::size_t line : key.headerLines) see(line);
    for (const auto& lines : key.valueLines) {
        see(lines.line);
        for (const std::size_t line : lines.repeats) see(line);
    }
    return last;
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

const Key* HiveData::findKey(std::string_view path) const {
    const auto it = index_.find(ascii::lowerCopy(path));
    return it == index_.end() ? nullptr : &keys_[it->second];
}

const SettingsValue* HiveData::findValue(const Key& key, std::string_view name) {
    for (const auto& value : key.values) {
        if (ascii::equalIgnoringCase(value.name, name)) return &value;
    }
    return nullptr;
}

std::size_t HiveData::keyFor(std::string_view path) {
    const auto [it, added] = index_.try_emplace(ascii::lowerCopy(path), keys_.size());
    if (added) keys_.push_back(Key{std::string(path), {}, {}, {}});
    return it->second;
}

void HiveData::createKey(std::string_view path) { keyFor(path); }

void HiveData::setValue(std::string_view path, SettingsValue value) {
    Key& key = keys_[keyFor(path)];
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        SettingsValue& existing = key.values[i];
        if (!ascii::equalIgnoringCase(existing.name, value.name)) continue;
        if (!sameContent(existing, value)) {
            value.name = std::move(existing.name);  // the name keeps the case it was created with
            existing = std::move(value);
            key.valueLines[i].changed = true;
        }
        return;
    }
    key.values.push_back(std::move(value));
    key.valueLines.emplace_back();
}

void HiveData::drop(std::size_t line) {
    if (line != kNoLine) dropped_[line] = true;
}

void HiveData::dropValueLines(const ValueLines& lines) {
    drop(lines.line);
    for (const std::size_t line : lines.repeats) drop(line);
}

bool HiveData::deleteValue(std::string_view path, std::string_view name) {
    const auto it = index_.find(ascii::lowerCopy(path));
    if (it == index_.end()) return false;
    Key& key = keys_[it->second];
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        if (!ascii::equalIgnoringCase(key.values[i].name, name)) continue;
        dropValueLines(key.valueLines[i]);
        key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(i));
        key.valueLines.erase(key.valueLines.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

std::size_t HiveData::deleteKeys(const std::function<bool(const Key&)>& doomed) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (doomed(keys_[i])) {
            for (const std::size_t line : keys_[i].headerLines) drop(line);
            for (const auto& lines : keys_[i].valueLines) dropValueLines(lines);
            continue;
        }
        if (kept != i) keys_[kept] = std::move(keys_[i]);
        ++kept;
    }
    const std::size_t deleted = keys_.size() - kept;
    if (deleted == 0) return 0;
    keys_.resize(kept);
    index_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(ascii::lowerCopy(keys_[i].path), i);
    return deleted;
}

HiveData parse(std::string text) {
    HiveData data;
    data.text_ = std::move(text);
    const std::string_view all = data.text_;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find_first_of("\r\n", start);
        std::uint8_t endLength = 1;
        if (end == std::string_view::npos) {
            end = all.size();
            endLength = 0;
        } else if (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') {
            endLength = 2;
        }
        data.lines_.push_back({start, end - start, endLength});
        start = end + endLength;
    }
    data.dropped_.assign(data.lines_.size(), false);
    for (const auto& line : data.lines_) {
        if (line.endLength > 0) {
            data.lineEnd_ = std::string(all.substr(line.begin + line.length, line.endLength));
            break;
        }
    }

    // Values already seen: the key's position, then the case-folded name.
    std::unordered_map<std::string, std::size_t> seen;
    std::size_t current = kNoLine;  // position of the key the lines belong to
    std::string path;
    for (std::size_t n = 0; n < data.lines_.size(); ++n) {
        const std::string_view line = trimBlanks(all.substr(data.lines_[n].begin, data.lines_[n].length));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            current = kNoLine;
            if (line.back() != ']' || line.size() < 2) continue;
            if (!normalizeKeyPath(line.substr(1, line.size() - 2), path) || path.empty()) continue;
            current = data.keyFor(path);
            data.keys_[current].headerLines.push_back(n);
            continue;
        }
        if (current == kNoLine) continue;
        SettingsValue value;
        if (!parseValueLine(line, value)) continue;
        std::string id(reinterpret_cast<const char*>(&current), sizeof current);
        id += ascii::lowerCopy(value.name);
        Key& key = data.keys_[current];
        const auto [it, added] = seen.try_emplace(std::move(id), key.values.size());
        if (!added) {
            key.valueLines[it->second].repeats.push_back(n);
            continue;
        }
        key.values.push_back(std::move(value));
        key.valueLines.push_back(ValueLines{n, false, {}});
    }
    return data;
}

std::string serialize(const HiveData& data) {
    std::string out;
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

    std::vector<const SettingsValue*> rewritten(data.lines_.size(), nullptr);
    std::vector<const Key*> extendedAfter(data.lines_.size(), nullptr);
    std::vector<const Key*> added;
    for (const auto& key : data.keys_) {
        bool hasNew = false;
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            const ValueLines& lines = key.valueLines[i];
            if (lines.line == kNoLine)
                hasNew = true;
            else if (lines.changed)
                rewritten[lines.line] = &key.values[i];
        }
        if (key.headerLines.empty())
            added.push_back(&key);
        else if (hasNew)
            extendedAfter[lastLineOf(key)] = &key;
    }
    const auto putNewValues = [&](const Key& key) {
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            if (key.valueLines[i].line == kNoLine) put(valueLine(key.values[i]), data.lineEnd_);
        }
    };

    const std::string_view all = data.text_;
    for (std::size_t n = 0; n < data.lines_.size(); ++n) {
        const auto& line = data.lines_[n];
        const std::string_view end = all.substr(line.begin + line.length, line.endLength);
        if (rewritten[n])
            put(valueLine(*rewritten[n]), end);
        else if (!data.dropped_[n])
            put(all.substr(line.begin, line.length), end);
        if (extendedAfter[n]) putNewValues(*extendedAfter[n]);
    }
    for (const Key* key : added) {
        put("", data.lineEnd_);
        put("[" + key->path + "]", data.lineEnd_);
        putNewValues(*key);
    }
    return out;
}

bool load(const std::string& file, HiveData& out) {
    out = HiveData{};
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes) {
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = retryOnEintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxHiveBytes) return false;
    }
    out = parse(std::move(text));
    return true;
}

namespace {

Status makeDirectories(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Status() : Status::fromErrno(ENOTDIR, path + " is no directory");
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (Status made = makeDirectories(path.substr(0, slash), 0755); !made) return made;
    }
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return Status::fromErrno(errno, "cannot make " + path);
    ::chmod(path.c_str(), mode);  // the umask must not widen or narrow what the hive needs
    return {};
}

}  // namespace

Status update(const std::string& directory, const std::string& file, unsigned fileMode, unsigned dirMode,
              const std::function<Status(HiveData&)>& change) {
    if (Status made = makeDirectories(directory, dirMode); !made) return made;
    const std::string lockPath = directory + "/.hive.lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode));
    if (!lock) return Status::fromErrno(errno, "cannot open " + lockPath);
    if (retryOnEintr([&] { return ::flock(lock.get(), LOCK_EX); }) != 0) {
        return Status::fromErrno(errno, "cannot lock " + lockPath);
    }
    HiveData data;
    Status outcome;
    if (!load(file, data)) {
        outcome = Status(StatusCode::Failed, 0, "cannot read " + file);
    } else if (outcome = change(data); outcome) {
        outcome = atomicReplace(file, serialize(data), platform::ReplaceOptions::withMode(fileMode));
    }
    ::flock(lock.get(), LOCK_UN);
    return outcome;
}

}  // namespace platform::hive
