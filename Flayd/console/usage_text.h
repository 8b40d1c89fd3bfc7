#pragma once

// The console editor's usage text, exactly the bytes the pager reads.

#include <string_view>

namespace flayd {

std::string_view UsageText();

}  // namespace flayd
