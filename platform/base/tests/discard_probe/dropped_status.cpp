// A dropped Status: the build's flags refuse this file.
#include "calls.h"

namespace probe {

void use() { act(); }

}  // namespace probe
