// The children of a process as /proc has them, for tests of what a program leaves behind.
#pragma once

#include <vector>

namespace kit_test {

// The process ids of the children of `pid` (of all its threads); empty when it has none or is
// gone.
std::vector<int> childrenOf(int pid);

// The children of `pid` that have ended and wait for their parent to collect them.
std::vector<int> zombieChildrenOf(int pid);

}  // namespace kit_test
