#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

std::uint64_t monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

TEST(ClockTest, MillisecondsOfTheMonotonicClockTruncatedTo32Bits) {
    const std::uint64_t before = monotonicNow();
    const std::uint32_t tick = platform::tickCount();
    const std::uint64_t full = platform::monotonicMilliseconds();
    const std::uint64_t after = monotonicNow();
    // Unsigned differences, as callers compare ticks, so that a wrap between the readings is fine.
    EXPECT_LE(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
    EXPECT_GE(full, before);
    EXPECT_LE(full, after);
}

}  // namespace
