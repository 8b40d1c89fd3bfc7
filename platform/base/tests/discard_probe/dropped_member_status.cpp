// A member function's dropped Status: the build's flags refuse this file.
#include "calls.h"

namespace probe {

void use(Device& device) { device.reset(); }

}  // namespace probe
