/*
 * Wraps ptsname_r and returns an empty string whenever it fails.
 */
#include "platform/testing/pty_name.h"

#include <stdlib.h>

namespace kit_test {

std::string ptyPeerName(int master) {
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) return {};
    return name;
}

}  // namespace kit_test
