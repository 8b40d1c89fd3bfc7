// Any text parses without fault; written back unchanged it is the same bytes, and after edits it
// reads back as exactly the edited data, with no line the edits did not touch changing meaning.
#include "platform/settings/hive_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace hive = platform::hive;
using platform::SettingsValue;

struct PlainKey {
    std::string path;
    std::vector<SettingsValue> values;
};

std::vector<PlainKey> plain(const hive::HiveData& data) {
    std::vector<PlainKey> out;
    for (const auto& key : data.keys()) out.push_back({key.path, key.values()});
    return out;
}

void expectSame(const std::vector<PlainKey>& a, const std::vector<PlainKey>& b) {
    if (a.size() != b.size()) std::abort();
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].path != b[k].path || a[k].values.size() != b[k].values.size()) std::abort();
        for (std::size_t v = 0; v < a[k].values.size(); ++v) {
            const auto& x = a[k].values[v];
            const auto& y = b[k].values[v];
            if (x.name != y.name || x.type != y.type || x.data != y.data || x.number != y.number) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    hive::HiveData first = hive::parse(input);
    if (!input.empty() && hive::serialize(first) != input) std::abort();
    std::vector<PlainKey> expected = plain(first);
    expectSame(plain(hive::parse(hive::serialize(first))), expected);

    // Edits: the first key's first value changed, the last key's last value deleted, the middle
    // key deleted, a value added to the first key and a new key made.
    if (!expected.empty()) {
        PlainKey& head = expected.front();
        if (!head.values.empty()) {
            SettingsValue changed = head.values.front();
            changed.type = platform::ValueType::Number;
            changed.data.clear();
            changed.number = head.values.front().number + 1;
            first.setValue(head.path, changed);
            head.values.front() = changed;
        }
        PlainKey& tail = expected.back();
        if (!tail.values.empty()) {
            if (!first.deleteValue(tail.path, tail.values.back().name)) std::abort();
            tail.values.pop_back();
        }
        const std::string middle = expected[expected.size() / 2].path;
        if (first.deleteKeys([&](const hive::Key& k) { return k.path == middle; }) != 1) std::abort();
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
        if (!expected.empty()) {
            const SettingsValue added{"\x01 added \"value\"", platform::ValueType::String, "text", 0};
            if (!hive::HiveData::findValue(*first.findKey(expected.front().path), added.name)) {
                first.setValue(expected.front().path, added);
                expected.front().values.push_back(added);
            }
        }
    }
    const SettingsValue fresh{"", platform::ValueType::Binary, std::string("\0\xff", 2), 0};
    if (!first.findKey("Fuzz\\New Key")) {
        first.setValue("Fuzz\\New Key", fresh);
        expected.push_back({"Fuzz\\New Key", {fresh}});
    }
    expectSame(plain(hive::parse(hive::serialize(first))), expected);
    return 0;
}
