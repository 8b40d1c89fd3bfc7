// A command of the editor's lists against the library call it makes, both in this process: the
// command is within what a user accepts when it takes at most the call's time and half of it again
// plus the window's refresh (50 ms). Each figure is the command's time over that budget.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/runner.h"

namespace bench {

// One timed run of a side's work, through the runner (nothing when it failed).
using TimedWork = std::function<std::optional<double>(Runner& runner, const std::string& side)>;

// Work on a fixture that make() builds anew for each run; neither the making nor the destroying
// is timed. work(fixture) answers "" when it did what it must, else what is wrong.
template <class Make, class Work>
TimedWork OnFresh(Make make, Work work) {
    return [make, work](Runner& runner, const std::string& side) {
        auto fixture = make();
        return runner.time(side, [&] { return work(fixture); });
    };
}

struct ListAction {
    std::string name;  // the figure is NAME_budget
    int repeats;       // runs of each side a round, their times added up
    TimedWork throughList;
    TimedWork alone;
};

inline constexpr double kListRefreshSeconds = 0.05;

// Runs each action's two sides in turns over the rounds (after one round not counted) and prints
// its figure: the median of the rounds' command time over 1.5 times the call's time plus 50 ms.
void RunListActions(Runner& runner, const std::vector<ListAction>& actions, int rounds);

}  // namespace bench
