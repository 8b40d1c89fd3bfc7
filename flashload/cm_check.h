// The library's consistency check: a broken invariant is a programming error of the
// library's user. It reports "Assertion Failure" with the source file and line and ends
// the process abnormally.
#pragma once

namespace flashpush {

[[noreturn]] void cm_check_failed(const char* file, int line);

#define CM_CHECK(condition)                                   \
    do {                                                      \
        if (!(condition)) {                                   \
            ::flashpush::cm_check_failed(__FILE__, __LINE__); \
        }                                                     \
    } while (0)

}  // namespace flashpush
