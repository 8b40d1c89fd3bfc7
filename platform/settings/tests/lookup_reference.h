// What a read of one key must answer, taken from parse() of the whole hive, and the same taken from
// the partial lookup, for the differential test and the fuzz target that hold the two side by side.
#pragma once

#include "platform/settings/hive_file.h"
#include "platform/settings/hive_lookup.h"
#include "platform/text/ascii.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hive_reference {

struct Answer {
    bool present = false;  // the key, or a key below it
    bool hasKey = false;   // the key has a section
    std::vector<platform::SettingsValue> values;
    std::vector<std::string> children;  // the names below the key, as listSubkeys gives them
};

inline bool sameValue(const platform::SettingsValue& a, const platform::SettingsValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data && a.number == b.number;
}

inline bool sameAnswer(const Answer& a, const Answer& b) {
    if (a.present != b.present || a.hasKey != b.hasKey || a.children != b.children) return false;
    if (a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (!sameValue(a.values[i], b.values[i])) return false;
    }
    return true;
}

// The answer for the normalised `path` from the hive's whole data.
inline Answer fromWholeData(const platform::hive::HiveData& data, std::string_view path) {
    Answer answer;
    if (const platform::hive::Key* key = path.empty() ? nullptr : data.findKey(path)) {
        answer.hasKey = true;
        answer.values = key->values();
    }
    std::set<std::string, platform::ascii::LessIgnoringCase> children;
    for (const platform::hive::Key& key : data.keys()) {
        const std::string_view held = key.path;
        if (!path.empty() && (held.size() <= path.size() || held[path.size()] != '\\' ||
                              !platform::ascii::startsWithIgnoringCase(held, path)))
            continue;
        const std::string_view rest = held.substr(path.empty() ? 0 : path.size() + 1);
        children.emplace(rest.substr(0, rest.find('\\')));
    }
    answer.children.assign(children.begin(), children.end());
    answer.present = answer.hasKey || !answer.children.empty();
    return answer;
}

// The answer for `path` from a lookup.
inline Answer fromLookup(const platform::hive::KeyLookup& lookup) {
    Answer answer;
    answer.present = lookup.present();
    if (const platform::hive::Key* key = lookup.key()) {
        answer.hasKey = true;
        answer.values = key->values();
    }
    answer.children.assign(lookup.children.begin(), lookup.children.end());
    return answer;
}

// The paths worth asking a hive for: the root, each key, each of its ancestors, and each of them
// spelt in the other letter case.
inline std::vector<std::string> pathsToAsk(const platform::hive::HiveData& data) {
    std::set<std::string> paths{""};
    for (const platform::hive::Key& key : data.keys()) {
        for (std::size_t cut = 0; cut != std::string::npos;) {
            cut = key.path.find('\\', cut + 1);
            const std::string path = key.path.substr(0, cut);
            std::string flipped = path;
            for (char& c : flipped)
                c = c >= 'a' && c <= 'z' ? platform::ascii::toUpper(c) : platform::ascii::toLower(c);
            paths.insert(path);
            paths.insert(flipped);
            paths.insert(path + "\\missing");
        }
    }
    return {paths.begin(), paths.end()};
}

}  // namespace hive_reference
