// The programs a test runs (the kit's programs, its peers and fakes) are built into the same
// directory as the test program itself.
#pragma once

#include <string>
#include <string_view>

namespace kit_test {

// <directory of the running test program>/<name>; throws std::runtime_error when the running
// program's path cannot be had.
std::string besideSelf(std::string_view name);

}  // namespace kit_test
