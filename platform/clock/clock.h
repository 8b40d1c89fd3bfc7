// The kit's millisecond clock.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from CLOCK_MONOTONIC, truncated to 32 bits: it wraps after about 49.7 days, so
// compare two readings by their unsigned difference (now - start), never by their order.
std::uint32_t tickCount();

// The same clock, not truncated.
std::uint64_t monotonicMilliseconds();

}  // namespace platform
