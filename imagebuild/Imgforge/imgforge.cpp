/*
 * Exports Imgforge, which hands the layout path to BuildImage with a getter for this library's
 * string table; the getter loads the table on first use from the module file holding Imgforge and
 * then keeps it.
 */
#include "imagebuild/Imgforge/imgforge.h"

#include <optional>
#include <string>

#include "imagebuild/Imgforge/build_steps.h"
#include "platform/module/module.h"
#include "platform/module/string_table.h"

namespace {

// This library's string table, read once from its own file and kept.
const platform::StringTable* OwnStringTable() {
    static std::optional<platform::StringTable> table;
    if (!table) {
        const std::string file = platform::moduleFileContaining(reinterpret_cast<const void*>(&Imgforge));
        // A null return leaves the table unset, so a later call tries the load again.
        if (file.empty()) return nullptr;
        platform::Result<platform::StringTable> loaded = platform::StringTable::fromFile(file);
        if (!loaded) return nullptr;
        table = std::move(*loaded);
    }
    return &*table;
}

}  // namespace

extern "C" int Imgforge(const char* layoutPath) { return imagebuild::BuildImage(layoutPath, OwnStringTable); }
