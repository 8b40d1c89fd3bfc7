// The client's consistency checks: a broken invariant is reported on standard error and ends the
// process.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace emucontrol {

[[noreturn]] inline void ConsistencyFailure(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion failure: \"%s\", file %s, line %d\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

#define KIT_CONSISTENCY_CHECK(expression) \
    ((expression) ? static_cast<void>(0) : ::emucontrol::ConsistencyFailure(#expression, __FILE__, __LINE__))

}  // namespace emucontrol
