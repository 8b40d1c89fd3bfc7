// Wall-clock seconds, as the benchmarks time what they measure.
#pragma once

#include <chrono>

namespace bench {

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench
