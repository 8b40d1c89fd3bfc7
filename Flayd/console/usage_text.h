#pragma once

// The console editor's usage text, exactly the bytes the pager reads.

#include <string_view>

std::string_view UsageText();
