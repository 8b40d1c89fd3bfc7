// One side of a benchmark's comparison: a program run once as a user runs it, in a fresh process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct SideRun;

struct Side {
    std::string name;               // how the messages name it: "Flayd -new"
    std::vector<std::string> argv;  // argv[0] is a path, or a name looked up in PATH
    Environment environment;        // added to this process's environment
    std::string workingDirectory;   // "" = this process's
    std::string output;             // its standard output goes to this file ("" = a file of the runner's, read back)
    std::string mustMake;           // a file the run must leave, not empty; removed before it starts ("" = none)
    bool reportsSeconds = false;    // it times its own work and prints "seconds: S", which then counts
    // Anything else the run must have done: "" when it did, else what is wrong.
    std::function<std::string(const SideRun&)> check;
};

// What one good run of a side gave.
struct SideRun {
    double seconds = 0;  // from its start to its end, or the seconds it printed
    std::string out;     // its standard output, when that went to the runner's file
    // The most memory the side's process held resident, in KiB (its own, whatever the size of the
    // benchmark that ran it).
    long peakKiB = 0;

    // The number the run printed on a line "NAME: VALUE"; nothing when it printed none.
    std::optional<double> value(std::string_view name) const;
};

// The side that runs a program with the arguments argv[1...].
Side ProgramSide(std::string name, std::vector<std::string> argv, Environment environment = {});

// A run's seconds; nothing for a run that failed.
std::optional<double> SecondsOf(const std::optional<SideRun>& run);
// "0.123 s", or "failed", for a round's line.
std::string Shown(std::optional<double> seconds);

}  // namespace bench
