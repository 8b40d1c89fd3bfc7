// The one retry of system calls interrupted by a signal.
#pragma once

#include <cerrno>
#include <utility>

namespace platform {

// Calls `call` until it returns something other than -1 with errno EINTR, and returns that. The
// call is made anew each time, so a time-out computed inside it shrinks as time passes. Not for
// close(): on Linux the descriptor is gone even when close reports EINTR.
template <typename Call>
auto retryOnEintr(Call&& call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

}  // namespace platform
