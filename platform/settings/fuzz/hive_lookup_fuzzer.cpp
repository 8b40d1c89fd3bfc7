// Any text answers every read of one key, found by the partial lookup, exactly as the parse of the
// whole text answers it: for the root, every key, each of its ancestors, the same spelt in the other
// case and a key below each, with the text taken in pieces of a size the input chooses.
#include "platform/settings/hive_lookup.h"
#include "platform/settings/tests/lookup_reference.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the piece size; the rest is the hive.
    const std::size_t pieceSize = 1 + data[0] % 48;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const platform::hive::HiveData whole = platform::hive::parse(text);
    for (const std::string& path : hive_reference::pathsToAsk(whole)) {
        for (const std::size_t piece : {pieceSize, platform::hive::kLookupPieceSize}) {
            platform::hive::KeyLookup lookup;
            if (!platform::hive::lookUpKeyInText(text, path, true, lookup, piece)) std::abort();
            if (!hive_reference::sameAnswer(hive_reference::fromLookup(lookup),
                                            hive_reference::fromWholeData(whole, path)))
                std::abort();
        }
    }
    return 0;
}
