// Running a piece of a test in a child process of its own, so that a call that would block for
// ever fails the test after a bound instead of holding the test program.
#pragma once

#include <functional>

namespace kit_test {

// What became of the child.
struct ChildOutcome {
    bool ended = false;  // false: still running after the bound, then killed
    int code = -1;       // the exit code when it ended by exit; -1 when a signal ended it
};

// Forks (the test program should hold one thread then), runs `body` in the child and ends the child
// with the code `body` returns; waits at most about `boundMs` for it, and kills it after that.
ChildOutcome runInChild(const std::function<int()>& body, int boundMs = 60000);

}  // namespace kit_test
