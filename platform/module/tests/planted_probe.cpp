// Leaves a mark when loaded: the file named by KIT_PLANTED_MARKER.
#include "platform/module/string_table.h"

#include <cstdio>
#include <cstdlib>

KIT_STRING(1, "planted");

namespace {
__attribute__((constructor)) void markLoaded() {
    if (const char* marker = std::getenv("KIT_PLANTED_MARKER")) {
        if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
    }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int ModuleProbeAnswer() { return -1; }
