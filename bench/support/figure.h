// The line a benchmark prints for each of its figures: `figure: NAME = VALUE (target <= LIMIT)`.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline void PrintFigure(std::FILE* to, const std::string& name, double value, double limit) {
    std::fprintf(to, "figure: %s = %.3f (target <= %g)\n", name.c_str(), value, limit);
    std::fflush(to);
}

inline void PrintFigure(const std::string& name, double value, double limit) {
    PrintFigure(stdout, name, value, limit);
}

}  // namespace bench
