// The text of a number in a cell of the editor's lists.
#pragma once

#include <cstdint>
#include <string>

namespace flaydgui {

// "0x" and upper-case hex digits in the hex display mode (1); else decimal, read as a signed
// number when isSigned.
std::string ListNumberText(std::uint32_t value, int displayMode, bool isSigned);

}  // namespace flaydgui
