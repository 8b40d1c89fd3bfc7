// Calls whose outcome the probes keep or drop; declared only, as the probes are compiled and never
// linked.
#pragma once

#include "platform/base/status.h"

namespace probe {

platform::Status act();
platform::Result<int> count();
struct Device {
    platform::Status reset();
};

}  // namespace probe
