/*
 * Reads the /proc/self/exe link and replaces its last path component with the given name.
 */
#include "platform/testing/beside_self.h"

#include <climits>
#include <stdexcept>

#include <unistd.h>

namespace kit_test {

std::string besideSelf(std::string_view name) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw std::runtime_error("cannot read /proc/self/exe");
    std::string self(buf, static_cast<std::size_t>(n));
    // Keeps everything through the last slash; with no slash, npos + 1 is 0, so all is erased.
    self.erase(self.find_last_of('/') + 1);
    self += name;
    return self;
}

}  // namespace kit_test
