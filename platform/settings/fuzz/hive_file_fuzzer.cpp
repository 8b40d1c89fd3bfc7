// Any text parses without fault, and what it parses to survives a write and a read unchanged.
#include "platform/settings/hive_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace hive = platform::hive;
    const hive::HiveData first = hive::parse({reinterpret_cast<const char*>(data), size});
    const hive::HiveData second = hive::parse(hive::serialize(first));
    if (first.keys.size() != second.keys.size()) std::abort();
    for (std::size_t k = 0; k < first.keys.size(); ++k) {
        const auto& a = first.keys[k];
        const auto& b = second.keys[k];
        if (a.path != b.path || a.values.size() != b.values.size()) std::abort();
        for (std::size_t v = 0; v < a.values.size(); ++v) {
            const auto& x = a.values[v];
            const auto& y = b.values[v];
            if (x.name != y.name || x.type != y.type || x.data != y.data || x.number != y.number) std::abort();
        }
    }
    return 0;
}
