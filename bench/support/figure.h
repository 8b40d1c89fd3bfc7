// The line a benchmark prints for each of its figures: `figure: NAME = VALUE (target <= LIMIT)`.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline void PrintFigure(const std::string& name, double value, double limit) {
    std::printf("figure: %s = %.3f (target <= %g)\n", name.c_str(), value, limit);
    std::fflush(stdout);
}

}  // namespace bench
