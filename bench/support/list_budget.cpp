/*
 * Times each list action's command through the list and its library call alone, in turns, round
 * after round, through the shared runner. Repeated averages one side's runs within a round, and
 * RunListActions turns each round's pair into a ratio against the budget and prints the median
 * ratio as the action's figure.
 */
#include "bench/support/list_budget.h"

#include <cstdio>

#include "bench/support/rounds.h"

namespace bench {

namespace {

// The summed time of `repeats` runs; nothing when one failed.
std::optional<double> Repeated(Runner& runner, const TimedWork& work, const std::string& side, int repeats) {
    double total = 0;
    for (int i = 0; i < repeats; ++i) {
        const std::optional<double> seconds = work(runner, side);
        // One failed run ends the side's round at once with nothing, so that round adds no ratio.
        if (!seconds) return std::nullopt;
        total += *seconds;
    }
    return total / repeats;
}

}  // namespace

void RunListActions(Runner& runner, const std::vector<ListAction>& actions, int rounds) {
    for (const ListAction& action : actions) {
        const std::string list = action.name + " through the list", alone = action.name + " alone";
        // One run of each side, results dropped, before the counted rounds.
        Repeated(runner, action.throughList, list, 1);  // warm
        Repeated(runner, action.alone, alone, 1);
        Rounds budget;
        std::vector<double> listTimes, aloneTimes;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<double> l = Repeated(runner, action.throughList, list, action.repeats);
            const std::optional<double> a = Repeated(runner, action.alone, alone, action.repeats);
            // For example, 20 ms alone gives a budget of 1.5 × 0.02 + 0.05 = 0.08 s; 60 ms through
            // the list then gives 0.75, within the limit of 1.0.
            budget.addRatio(l, a ? std::optional<double>(1.5 * *a + kListRefreshSeconds) : std::nullopt);
            // Only rounds where both sides succeeded feed the printed medians.
            if (l && a) {
                listTimes.push_back(*l);
                aloneTimes.push_back(*a);
            }
        }
        std::printf("%s: through the list %.1f ms, alone %.1f ms (medians)\n", action.name.c_str(),
                    Median(listTimes) * 1e3, Median(aloneTimes) * 1e3);
        runner.figure(action.name + "_budget", budget.median(), 1.0);
    }
}

}  // namespace bench
