/*
 * Reports, from inside the probe library, its own version record's ProductName and its module file
 * name.
 */
#include "common/tests/version_probe_library.h"

#include "common/module_handle.h"
#include "common/version_resource_info.h"

std::string ProbeLibraryOwnProductName() {
    VersionResourceInfo info;
    return info.GetString("ProductName");
}

std::string ProbeLibraryOwnModuleFile() { return GetModuleFileName(GetThisModuleHandle()); }
