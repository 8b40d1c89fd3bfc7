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
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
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

HiveData parse(std::string_view text) {
    HiveData data;
    Key* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            current = nullptr;
            const auto close = line.rfind(']');
            if (close == std::string_view::npos || close != line.size() - 1) continue;
            std::string path;
            if (!normalizeKeyPath(line.substr(1, close - 1), path) || path.empty()) continue;
            for (auto& key : data.keys) {
                if (ascii::equalIgnoringCase(key.path, path)) current = &key;
            }
            if (!current) {
                data.keys.push_back(Key{path, {}});
                current = &data.keys.back();
            }
            continue;
        }
        if (!current) continue;
        SettingsValue value;
        if (!parseValueLine(line, value)) continue;
        bool duplicate = false;
        for (const auto& existing : current->values) {
            if (ascii::equalIgnoringCase(existing.name, value.name)) duplicate = true;
        }
        if (!duplicate) current->values.push_back(std::move(value));
    }
    return data;
}

std::string serialize(const HiveData& data) {
    static const char* hex = "0123456789abcdef";
    std::string out =
        "# Settings hive. One [key] line per key, then its values: "
        "\"name\"=sz:\"text\", expand:\"text\", dword:hex number, hex:bytes.\n";
    for (const auto& key : data.keys) {
        out += '\n';
        out += '[';
        out += key.path;
        out += "]\n";
        for (const auto& value : key.values) {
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
            out += '\n';
        }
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
    out = parse(text);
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
