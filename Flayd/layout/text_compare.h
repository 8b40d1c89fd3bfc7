#pragma once

// Text comparisons of the layout library: ASCII case folded, bytes above 127 as they are.

#include <string>
#include <string_view>

inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Negative, zero or positive like strcmp, on the case-folded bytes (unsigned).
int CompareIgnoringCase(std::string_view a, std::string_view b);
bool EqualIgnoringCase(std::string_view a, std::string_view b);
std::string FoldedCopy(std::string_view text);
