#include "platform/base/error_text.h"

#include <cstring>

namespace platform {

std::string errorText(int errorNumber) {
    char buffer[256];
    // glibc's strerror_r answers a pointer: into the buffer, or to a static text of its own.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace platform
