// A kit module used by the module tests: it reads its own version record and string table.
#include "platform/module/string_table.h"
#include "platform/module/version_record.h"

#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int ModuleProbeAnswer() { return 42; }

// The module's own product name, from its own version record.
__attribute__((visibility("default"))) const char* ModuleProbeProductName() {
    static const platform::Result<platform::VersionRecord> record = platform::readOwnVersionRecord();
    return record ? record->get("ProductName").c_str() : "";
}

// Loads string `id` of the module's own table into buffer.
__attribute__((visibility("default"))) std::size_t ModuleProbeLoadString(unsigned id, char* buffer, std::size_t size) {
    return platform::ownStringTable().load(id, buffer, size);
}
}
