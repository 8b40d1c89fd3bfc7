// The steps of one image build, in order; the first failure ends it with its result.
#pragma once

#include <functional>

#include "platform/module/string_table.h"

namespace imagebuild {

// `registryNames` gives the string table of registry names when the build needs it (null: 13).
// Without `enforceFstLimit` a table above 0x40000 bytes does not end the build (measurements
// of large trees only).
int BuildImage(const char* layoutPath, const std::function<const platform::StringTable*()>& registryNames,
               bool enforceFstLimit = true);

}  // namespace imagebuild
