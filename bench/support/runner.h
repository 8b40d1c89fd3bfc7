// The one way the benchmarks run and time their sides. A side that fails (exits non-zero, is
// killed, cannot start, or leaves out what it must make) is reported on an error line and gives no
// time, so that no figure rests on it, and the benchmark ends with 1.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/support/side.h"
#include "platform/testing/scratch_dir.h"

namespace bench {

class Runner {
public:
    // Figures and errors go to `report`.
    explicit Runner(std::FILE* report = stdout);
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the side once, timed; nothing when the run failed. A side that failed is not run again.
    std::optional<SideRun> run(const Side& side);
    std::optional<double> seconds(const Side& side);
    // Runs a side that what follows needs (a step that makes the fixtures, a warm-up): when it
    // fails, the benchmark is abandoned (Abandoned) after the side's error line.
    SideRun require(const Side& side);

    // Runs the sides in turns, each as often as it is given: the side whose runs have taken the
    // least time so far goes next, so that the runs of every side spread over the same stretch of
    // time and what slows the machine for a while slows them alike. For each side its mean run
    // (seconds the mean of its runs', the peak the highest, the output its last run's); nothing for
    // a side whose run failed (its runs end there, the others go on).
    struct Repeats {
        const Side* side;
        int runs;
    };
    std::vector<std::optional<SideRun>> runInTurns(const std::vector<Repeats>& sides);

    // Times work done in this process; work answers "" when it did what it must, else what is
    // wrong (a failure, as above).
    std::optional<double> time(const std::string& name, const std::function<std::string()>& work);

    // A failure of a side that the benchmark found itself.
    void fail(const std::string& side, const std::string& why);
    bool failed(const std::string& side) const { return failed_.count(side) != 0; }

    // The line `figure: NAME = VALUE (target <= LIMIT)`; when the value is missing (a side it rests
    // on failed), an error line instead.
    void figure(const std::string& name, std::optional<double> value, double limit);

    // What main returns: 1 once anything failed, else 0.
    int exitCode() const { return anyFailed_ ? 1 : 0; }

private:
    std::FILE* report_;
    kit_test::ScratchDir scratch_;
    std::set<std::string> failed_;
    bool anyFailed_ = false;
};

// Runs of a side that take about `seconds` in all when one run took `once` (at least one, at most
// 1,000); one when the side has not run.
int RunsFor(double seconds, std::optional<double> once);

// Thrown to abandon a benchmark whose failure has been reported, so that everything it holds (its
// scratch trees, its X server, the processes it started) is let go as the stack unwinds before it
// ends; RunBenchmark catches it.
struct Abandoned {};

// Abandons the benchmark on a failure that leaves nothing to measure (what the sides need could
// not be made): an error line on standard output, no figure, and Abandoned thrown.
[[noreturn]] void FailBenchmark(const std::string& why);

// Runs a benchmark's main part: what it returns, or 1 when it was abandoned or threw (after an error
// line with what it threw).
int RunBenchmark(const std::function<int()>& body);

}  // namespace bench
