// Outcomes checked, kept or handed to ignoreStatus: this compiles with the build's flags.
#include "calls.h"

namespace probe {

int use(Device& device) {
    if (!act()) return 1;
    platform::ignoreStatus(device.reset());
    const platform::Status kept = act();
    return kept.ok() ? count().valueOr(0) : 2;
}

}  // namespace probe
