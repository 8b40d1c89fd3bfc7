/*
 * Reports a failed CM_CHECK on stderr and aborts, flushing stdout first so earlier output comes
 * before the report.
 */
#include "flashload/cm_check.h"

#include <cstdio>
#include <cstdlib>

namespace flashpush {

void cm_check_failed(const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion Failure\n%s, %d\n", file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace flashpush
