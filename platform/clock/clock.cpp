/*
 * Reads CLOCK_MONOTONIC as whole milliseconds; tickCount keeps only the low 32 bits.
 */
#include "platform/clock/clock.h"

#include <time.h>

namespace platform {

std::uint64_t monotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are truncated, so tv_sec 2 with tv_nsec 999999 gives 2000.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t tickCount() { return static_cast<std::uint32_t>(monotonicMilliseconds()); }

}  // namespace platform
