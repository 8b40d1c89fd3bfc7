// A console reporter that keeps each benchmark's time per iteration, so that a benchmark program
// can print one run's figure as a ratio against its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time per iteration of a benchmark by its full name ("Sort/iterations:8"); 0 when it did
    // not run.
    double timeOf(const std::string& name) const {
        const auto it = perIteration.find(name);
        return it == perIteration.end() ? 0.0 : it->second;
    }
    // The time of one benchmark over that of another; 0 when the second did not run.
    double ratio(const std::string& name, const std::string& baseline) const {
        const double base = timeOf(baseline);
        return base > 0 ? timeOf(name) / base : 0.0;
    }

    std::map<std::string, double> perIteration;
};

}  // namespace bench
