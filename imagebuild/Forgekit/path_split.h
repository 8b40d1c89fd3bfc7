// SplitPath's rule without its 260-byte buffers, for names and paths of any length.
#pragma once

#include <string>
#include <string_view>

namespace imagebuild {

// Splits at the last backslash: false when there is none (outputs untouched).
bool SplitPathAtBackslash(std::string_view path, std::string& name, std::string& dir);

}  // namespace imagebuild
