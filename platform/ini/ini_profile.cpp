#include "platform/ini/ini_profile.h"

#include "platform/base/read_file.h"
#include "platform/text/ascii.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace platform {

namespace {

// Longest line kept; the rest of a longer line is skipped.
constexpr std::size_t kMaxLine = 64 * 1024;

// Names and values are trimmed of white space (ascii::trimSpace); a line holds no line feed, as
// lines are split at it, so that is the blanks, a CR of a CR LF end, vertical tab and form feed.
using ascii::trimSpace;

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// One parsed line.
struct Line {
    enum Kind { None, Section, Entry } kind = None;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed and unquoted
};

Line classify(std::string_view raw) {
    Line line;
    const std::string_view text = trimSpace(raw);
    if (text.empty() || text.front() == ';') return line;
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return line;
        line.kind = Line::Section;
        line.name = trimSpace(text.substr(1, close - 1));
        return line;
    }
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return line;
    line.kind = Line::Entry;
    line.name = trimSpace(text.substr(0, eq));
    line.value = unquote(trimSpace(text.substr(eq + 1)));
    return line;
}

// Calls `visit` for every line of the file (LF or CR LF ends, lines bounded) until it returns
// false. A missing file, and anything but a regular file, has no lines. False when a read failed
// before the end: what was visited then is no reading of the file.
bool forEachLine(const char* file, const std::function<bool(const Line&)>& visit) {
    if (!file || !*file) return true;
    Result<std::FILE*> opened = openForReading(file);
    if (!opened) return true;
    std::FILE* stream = *opened;
    std::string line;
    line.reserve(256);
    bool first = true;
    bool overlong = false;
    int c;
    auto flush = [&]() {
        std::string_view view(line);
        if (first && view.size() >= 3 && std::memcmp(view.data(), "\xEF\xBB\xBF", 3) == 0) {
            view.remove_prefix(3);  // a UTF-8 byte-order mark is no part of the first line
        }
        first = false;
        const bool more = visit(classify(view));
        line.clear();
        overlong = false;
        return more;
    };
    while ((c = std::fgetc(stream)) != EOF) {
        if (c == '\n') {
            if (!flush()) {
                std::fclose(stream);
                return true;
            }
            continue;
        }
        if (line.size() < kMaxLine)
            line += static_cast<char>(c);
        else
            overlong = true;
    }
    const bool readToTheEnd = std::ferror(stream) == 0;
    if (readToTheEnd && !line.empty()) flush();
    (void)overlong;
    std::fclose(stream);
    return readToTheEnd;
}

// Copies `text` into buffer as a single string; returns the characters placed. The text may lie
// in the buffer itself (a caller's default read back into the same buffer).
std::size_t copyString(std::string_view text, char* buffer, std::size_t size) {
    if (size == 0 || !buffer) return 0;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memmove(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// Copies a list of names, each followed by a zero, then one more zero; cut with the classic rule.
std::size_t copyList(const std::vector<std::string>& names, char* buffer, std::size_t size) {
    if (size == 0 || !buffer) return 0;
    std::size_t total = 1;
    for (const auto& name : names) total += name.size() + 1;
    if (total <= size) {
        std::size_t pos = 0;
        for (const auto& name : names) {
            std::memcpy(buffer + pos, name.data(), name.size());
            pos += name.size();
            buffer[pos++] = '\0';
        }
        buffer[pos] = '\0';
        return names.empty() ? 0 : pos;
    }
    // Too small: fill size-2 characters of the list, then two zeros.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const auto& name : names) {
        for (const char c : name) {
            if (pos >= size - 2) break;
            buffer[pos++] = c;
        }
        if (pos >= size - 2) break;
        buffer[pos++] = '\0';
    }
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

std::vector<std::string> sectionNames(const char* file) {
    std::vector<std::string> names;
    const bool read = forEachLine(file, [&](const Line& line) {
        if (line.kind == Line::Section) {
            bool known = false;
            for (const auto& n : names) known = known || ascii::equalIgnoringCase(n, line.name);
            if (!known) names.emplace_back(line.name);
        }
        return true;
    });
    if (!read) names.clear();
    return names;
}

// The keys of the first section named `section`.
std::vector<std::string> keyNames(const char* section, const char* file) {
    std::vector<std::string> names;
    bool inside = false, seen = false;
    const bool read = forEachLine(file, [&](const Line& line) {
        if (line.kind == Line::Section) {
            if (inside) return false;  // the first occurrence of the section ended
            inside = !seen && ascii::equalIgnoringCase(line.name, section);
            seen = seen || inside;
        } else if (inside && line.kind == Line::Entry) {
            bool known = false;
            for (const auto& n : names) known = known || ascii::equalIgnoringCase(n, line.name);
            if (!known) names.emplace_back(line.name);
        }
        return true;
    });
    if (!read) names.clear();
    return names;
}

// The value of `key` in the first section named `section`.
bool findValue(const char* section, const char* key, const char* file, std::string& value) {
    bool inside = false, seen = false, found = false;
    const bool read = forEachLine(file, [&](const Line& line) {
        if (line.kind == Line::Section) {
            if (inside) return false;
            inside = !seen && ascii::equalIgnoringCase(line.name, section);
            seen = seen || inside;
        } else if (inside && line.kind == Line::Entry && ascii::equalIgnoringCase(line.name, key)) {
            value.assign(line.value);
            found = true;
            return false;
        }
        return true;
    });
    return read && found;
}

// The default text of a key that is missing: trailing blanks dropped.
std::size_t copyDefault(const char* defaultText, char* buffer, std::size_t size) {
    std::string_view fallback = defaultText ? defaultText : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return copyString(fallback, buffer, size);
}

unsigned int parseInt(const std::string& value) {
    std::size_t pos = 0;
    while (pos < value.size() && ascii::isSpace(value[pos])) ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) {
        negative = value[pos] == '-';
        ++pos;
    }
    unsigned int result = 0;
    if (pos + 1 < value.size() && value[pos] == '0' && ascii::toLower(value[pos + 1]) == 'x') {
        for (pos += 2; pos < value.size(); ++pos) {
            const char c = ascii::toLower(value[pos]);
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else
                break;
            result = result * 16u + digit;
        }
    } else {
        for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
            result = result * 10u + static_cast<unsigned>(value[pos] - '0');
        }
    }
    return negative ? 0u - result : result;
}

}  // namespace

std::size_t getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                             std::size_t size, const char* file) {
    if (size == 0 || !buffer) return 0;
    if (!section) return copyList(sectionNames(file), buffer, size);
    if (!key) return copyList(keyNames(section, file), buffer, size);
    std::string value;
    if (findValue(section, key, file, value)) return copyString(value, buffer, size);
    return copyDefault(defaultText, buffer, size);
}

unsigned int getProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    std::string value;
    if (!section || !key || !findValue(section, key, file, value) || value.empty()) {
        return static_cast<unsigned int>(defaultValue);
    }
    return parseInt(value);
}

std::string getProfileString(const std::string& section, const std::string& key, const std::string& defaultText,
                             const std::string& file) {
    std::string value;
    if (findValue(section.c_str(), key.c_str(), file.c_str(), value)) return value;
    std::string_view fallback = defaultText;
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return std::string(fallback);
}

std::vector<std::string> getProfileSectionNames(const std::string& file) { return sectionNames(file.c_str()); }

std::vector<std::string> getProfileKeyNames(const std::string& section, const std::string& file) {
    return keyNames(section.c_str(), file.c_str());
}

ProfileFile::ProfileFile(const char* file) {
    Section* current = nullptr;
    const bool read = forEachLine(file, [&](const Line& line) {
        if (line.kind == Line::Section) {
            // Only the first section of a name counts; the lines of a later one are passed over.
            auto [it, inserted] = sections_.try_emplace(ascii::lowerCopy(line.name));
            current = inserted ? &it->second : nullptr;
        } else if (current != nullptr && line.kind == Line::Entry) {
            current->entries.push_back({ascii::lowerCopy(line.name), std::string(line.value)});
        }
        return true;
    });
    if (!read) sections_.clear();  // a file whose read failed part-way answers as an empty one
    for (auto& [name, section] : sections_) section.index();
}

void ProfileFile::Section::index() {
    std::size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots.assign(size, Slot{});
    const std::size_t mask = size - 1;
    // Entries are numbered in 32 bits: 2^32 of them would take hundreds of GiB.
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(entries[e].key));
        std::size_t i = hash & mask;
        for (; slots[i].entry != kFree; i = (i + 1) & mask) {
            if (slots[i].hash == hash && entries[slots[i].entry].key == entries[e].key) break;  // a repeat
        }
        if (slots[i].entry == kFree) slots[i] = Slot{hash, e};
    }
}

const std::string* ProfileFile::Section::find(std::string_view foldedKey) const {
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(foldedKey));
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask; slots[i].entry != kFree; i = (i + 1) & mask) {
        if (slots[i].hash == hash && entries[slots[i].entry].key == foldedKey) return &entries[slots[i].entry].value;
    }
    return nullptr;
}

const std::string* ProfileFile::find(const char* section, const char* key) const {
    if (!section || !key) return nullptr;
    const auto inSection = sections_.find(ascii::lowerCopy(section));
    return inSection == sections_.end() ? nullptr : inSection->second.find(ascii::lowerCopy(key));
}

std::size_t ProfileFile::getString(const char* section, const char* key, const char* defaultText, char* buffer,
                                   std::size_t size) const {
    if (size == 0 || !buffer) return 0;
    if (const std::string* value = find(section, key)) return copyString(*value, buffer, size);
    return copyDefault(defaultText, buffer, size);
}

unsigned int ProfileFile::getInt(const char* section, const char* key, int defaultValue) const {
    const std::string* value = find(section, key);
    if (value == nullptr || value->empty()) return static_cast<unsigned int>(defaultValue);
    return parseInt(*value);
}

}  // namespace platform
