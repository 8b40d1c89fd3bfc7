#include "common/module_handle.h"

#include "platform/module/module.h"

namespace {

// An object of internal linkage: its address always lies in the module this file is linked into,
// whatever other modules of the process export.
const char kModuleAnchor = 0;

}  // namespace

ModuleHandle GetThisModuleHandle() {
    if (platform::moduleFileContaining(&kModuleAnchor).empty()) {
        return nullptr;
    }
    return &kModuleAnchor;
}

std::string GetModuleFileName(ModuleHandle handle) {
    if (handle == nullptr) {
        return {};
    }
    return platform::moduleFileContaining(handle);
}
