/*
 * Formats a list cell: mode 1 gives "0x" and upper-case hex, such as 0x1F. Otherwise it gives
 * decimal, so 0xFFFFFFFF shows as -1 when signed and 4294967295 when not.
 */
#include "Flayd/gui/list_number_text.h"

#include <cstdio>

namespace flaydgui {

std::string ListNumberText(std::uint32_t value, int displayMode, bool isSigned) {
    char number[24];
    if (displayMode == 1)
        std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(value));
    else if (isSigned)
        std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
    else
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
    return number;
}

}  // namespace flaydgui
