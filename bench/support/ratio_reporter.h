// A console reporter that keeps each benchmark's time per iteration, so that a benchmark program
// can print one run's figure as a ratio against its baseline. A benchmark that reports an error is
// a failed side of the runner: it gets an error line, and no ratio rests on it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/runner.h"

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(Runner& runner) : runner_(runner) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                runner_.fail(run.benchmark_name(), run.error_message);
            } else if (run.iterations > 0) {
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time per iteration of a benchmark by its full name ("Sort/iterations:8"); nothing when it
    // did not run or failed.
    std::optional<double> timeOf(const std::string& name) const {
        const auto it = perIteration.find(name);
        if (it == perIteration.end() || runner_.failed(name)) return std::nullopt;
        return it->second;
    }
    // The time of one benchmark over that of another; nothing when either is missing.
    std::optional<double> ratio(const std::string& name, const std::string& baseline) const {
        const std::optional<double> part = timeOf(name), whole = timeOf(baseline);
        if (!part || !whole || *whole <= 0) return std::nullopt;
        return *part / *whole;
    }

    std::map<std::string, double> perIteration;

private:
    Runner& runner_;
};

}  // namespace bench
