// Millisecond tick arithmetic of the library: 32-bit ticks that wrap.
#pragma once

#include <cstdint>

#include "platform/clock/clock.h"

namespace flashpush {

inline uint32_t cm_now() { return platform::tickCount(); }

// A deadline has passed when (now - deadline), taken as a signed number, is not negative.
inline bool cm_passed(uint32_t deadline) { return static_cast<int32_t>(cm_now() - deadline) >= 0; }

// Milliseconds until the deadline (0 once passed).
inline uint32_t cm_left(uint32_t deadline) {
    int32_t left = static_cast<int32_t>(deadline - cm_now());
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// The earlier of two deadlines.
inline uint32_t cm_earliest(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0 ? a : b; }
// The later of two deadlines.
inline uint32_t cm_latest(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0 ? a : b; }

}  // namespace flashpush
