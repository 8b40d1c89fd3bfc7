// A dropped Result: the build's flags refuse this file.
#include "calls.h"

namespace probe {

void use() { count(); }

}  // namespace probe
