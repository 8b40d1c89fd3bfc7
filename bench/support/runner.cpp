/*
 * Runs benchmark sides as child processes through a separate launcher program, reads the one-line
 * report the launcher leaves, and turns each ending into either a SideRun or an error line on the
 * report stream. Every failure goes through fail. fail records the side's name, so later run or
 * time calls under that name answer nothing at once, and it sets the flag that exitCode reads.
 * runInTurns interleaves repeated runs of several sides. RunBenchmark turns Abandoned and other
 * exceptions into exit code 1.
 */
#include "bench/support/runner.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/seconds.h"
#include "platform/base/error_text.h"
#include "platform/base/unique_fd.h"
#include "platform/process/process.h"
#include "platform/testing/file_contents.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// How a process ended, when that was a failure; "" when it succeeded.
std::string EndFailure(const platform::ExitStatus& status) {
    // A signal is checked first, and sigdescr_np adds the signal's text description to its number.
    if (status.signalled)
        return "killed by signal " + std::to_string(status.signal) + " (" + sigdescr_np(status.signal) + ")";
    if (!status.exited) return "did not end normally";
    if (status.code != 0) return "exited with code " + std::to_string(status.code);
    return "";
}

// The last line of a program's standard error that holds anything, for the failure message.
std::string LastLine(const std::string& text) {
    // Scans from the end so that the latest line holding anything is shown; lines of only spaces,
    // tabs or carriage returns are passed over.
    const std::vector<std::string> all = kit_test::lines(text);
    for (auto line = all.rbegin(); line != all.rend(); ++line)
        if (line->find_first_not_of(" \t\r") != std::string::npos) return *line;
    return "";
}

// What the side launcher reported.
struct Launched {
    bool read = false;
    int startError = 0;  // the errno when the side could not be started
    platform::ExitStatus status;
    double seconds = 0;
};

Launched ReadLaunch(const std::string& path) {
    Launched launched;
    std::istringstream line(kit_test::readFile(path));
    std::string word;
    std::string how;
    line >> word;
    if (word == "unstarted") {
        // An errno of 0 counts as no report, since startError 0 is what a started side carries.
        launched.read = static_cast<bool>(line >> launched.startError) && launched.startError != 0;
        return launched;
    }
    int value = 0;
    // The fields come as how, value, peak KiB and seconds: "ended exited 0 2048 0.5" gives code 0,
    // a peak of 2048 and 0.5 s. A short or malformed line leaves read false.
    if (word != "ended" || !(line >> how >> value >> launched.status.peakResidentKiB >> launched.seconds))
        return launched;
    if (how == "exited") {
        launched.status.exited = true;
        launched.status.code = value;
    } else if (how == "signalled") {
        launched.status.signalled = true;
        launched.status.signal = value;
    } else {
        // An unknown "how" also leaves read false, so it is reported as a launcher that left no
        // report.
        return launched;
    }
    launched.read = true;
    return launched;
}

platform::UniqueFd OpenForWriting(const std::string& path) {
    // O_TRUNC empties a scratch file that an earlier run of any side filled, so its contents are
    // never read back as this run's.
    return platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

}  // namespace

// The one scratch directory holds the stdout, stderr and launch files that every run reuses in
// turn.
Runner::Runner(std::FILE* report) : report_(report), scratch_("bench-runner") {}

std::optional<SideRun> Runner::run(const Side& side) {
    // A side that already failed gives nothing again, with no second error line.
    if (failed(side.name)) return std::nullopt;
    std::error_code ignored;
    // Removed first so that a file left by an earlier run cannot pass the mustMake check below.
    if (!side.mustMake.empty()) fs::remove(side.mustMake, ignored);
    const std::string outPath = side.output.empty() ? scratch_.file("stdout") : side.output;
    const std::string errPath = scratch_.file("stderr");
    const platform::UniqueFd out = OpenForWriting(outPath);
    const platform::UniqueFd err = OpenForWriting(errPath);
    // The side reads /dev/null as its standard input, so it sees end of input at once.
    const platform::UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!out || !err || !in) {
        fail(side.name, "cannot open its standard streams (" + outPath + "): " + platform::errorText(errno));
        return std::nullopt;
    }
    platform::ProcessOptions options;
    options.environment = side.environment;
    options.workingDirectory = side.workingDirectory;
    options.stdinFd = in.get();
    options.stdoutFd = out.get();
    options.stderrFd = err.get();

    // The launcher starts the side, so that the side's peak is not charged with this process's size.
    const std::string reportPath = scratch_.file("launch");
    // The launcher takes the report path first and then the side's own argv unchanged.
    std::vector<std::string> argv = {KIT_SIDE_LAUNCHER, reportPath};
    argv.insert(argv.end(), side.argv.begin(), side.argv.end());
    // Removes the last run's report so that a launcher dying before it writes cannot leave an
    // older report to be read.
    fs::remove(reportPath, ignored);
    platform::Result<platform::Process> process = platform::Process::start(argv, options);
    if (!process) {
        fail(side.name, "cannot start " + side.argv.front() + ": " + process.status().describe());
        return std::nullopt;
    }
    const platform::ExitStatus launcher = process->wait();
    const Launched launched = ReadLaunch(reportPath);
    // The launcher's own perror messages go to the same stderr file as the side's, so its last
    // line explains the launcher's failure.
    if (!launcher.success() || !launched.read) {
        const std::string said = LastLine(kit_test::readFile(errPath));
        const std::string how = launcher.success() ? "left no report" : EndFailure(launcher);
        fail(side.name, "the side launcher " + how + (said.empty() ? "" : ": " + said));
        return std::nullopt;
    }
    // The exec error the launcher relayed, for instance ENOENT for a program not found on PATH.
    if (launched.startError != 0) {
        fail(side.name, "cannot start " + side.argv.front() + ": " + platform::errorText(launched.startError));
        return std::nullopt;
    }
    const platform::ExitStatus& status = launched.status;
    SideRun run;
    run.seconds = launched.seconds;
    run.peakKiB = status.peakResidentKiB;

    // Each later check runs only while why is still empty, so the first problem found is the one
    // reported.
    std::string why = EndFailure(status);
    // Output is read back only when the side ended well and its output went to the runner's own
    // file.
    if (why.empty() && side.output.empty()) run.out = kit_test::readFile(outPath);
    if (why.empty() && !side.mustMake.empty() &&
        (!fs::is_regular_file(side.mustMake, ignored) || fs::file_size(side.mustMake, ignored) == 0))
        why = "made no " + side.mustMake;
    if (why.empty() && side.reportsSeconds) {
        // The side's own timing replaces the launcher's wall-clock time, which includes process
        // start-up. A missing or negative value is a failure.
        const std::optional<double> reported = run.value("seconds");
        if (reported && *reported >= 0) {
            run.seconds = *reported;
        } else {
            why = "printed no time";
        }
    }
    // The side's check runs last and sees the final seconds and the output.
    if (why.empty() && side.check) why = side.check(run);
    if (!why.empty()) {
        const std::string said = LastLine(kit_test::readFile(errPath));
        // The side's last stderr line is appended, so the reason it gave appears on the same error
        // line.
        fail(side.name, said.empty() ? why : why + ": " + said);
        return std::nullopt;
    }
    return run;
}

std::optional<double> Runner::seconds(const Side& side) {
    const std::optional<SideRun> done = run(side);
    if (!done) return std::nullopt;
    return done->seconds;
}

SideRun Runner::require(const Side& side) {
    std::optional<SideRun> done = run(side);
    if (!done) throw Abandoned();
    return std::move(*done);
}

std::vector<std::optional<SideRun>> Runner::runInTurns(const std::vector<Repeats>& sides) {
    // Each side keeps its latest good run, with peakKiB raised to the highest peak seen and
    // seconds summed in spent.
    std::vector<std::optional<SideRun>> mean(sides.size());
    std::vector<int> done(sides.size(), 0);
    std::vector<double> spent(sides.size(), 0);
    std::vector<bool> failedRun(sides.size(), false);
    for (;;) {
        std::size_t next = sides.size();
        for (std::size_t i = 0; i < sides.size(); ++i) {
            if (failedRun[i] || done[i] >= sides[i].runs) continue;
            // The strict < makes the lowest index win ties. With two runs each, if A's runs take 1
            // s and B's 0.5 s, the order is A, B, B (tie at 1 s goes to A), A.
            if (next == sides.size() || spent[i] < spent[next]) next = i;
        }
        if (next == sides.size()) break;
        std::optional<SideRun> ran = run(*sides[next].side);
        if (!ran) {
            failedRun[next] = true;
            // One failure discards that side's earlier good runs, and failedRun keeps it from
            // being picked again.
            mean[next].reset();
            continue;
        }
        spent[next] += ran->seconds;
        ++done[next];
        // The peak is taken before the move below replaces the stored run.
        const long peak = mean[next] ? std::max(mean[next]->peakKiB, ran->peakKiB) : ran->peakKiB;
        mean[next] = std::move(ran);
        mean[next]->peakKiB = peak;
    }
    for (std::size_t i = 0; i < sides.size(); ++i)
        if (mean[i]) mean[i]->seconds = spent[i] / done[i];
    return mean;
}

int RunsFor(double seconds, std::optional<double> once) {
    constexpr int kMostRuns = 1000;
    // With no timing, or a timing of zero or less, one run is all that can be judged.
    if (!once || *once <= 0) return 1;
    // For 10 s with one run of 0.3 s, ceil(33.3) = 34 runs. A run of 0.001 s would give 10000,
    // clamped to 1000.
    return static_cast<int>(std::clamp(std::ceil(seconds / *once), 1.0, static_cast<double>(kMostRuns)));
}

std::optional<double> Runner::time(const std::string& name, const std::function<std::string()>& work) {
    if (failed(name)) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    // The time includes whatever checking work does before it returns its answer.
    const std::string why = work();
    const double seconds = SecondsSince(start);
    if (!why.empty()) {
        fail(name, why);
        return std::nullopt;
    }
    return seconds;
}

void Runner::fail(const std::string& side, const std::string& why) {
    anyFailed_ = true;
    failed_.insert(side);
    // The flush writes the error line out at once rather than leaving it held in the stream's
    // buffer.
    std::fprintf(report_, "error: %s: %s\n", side.c_str(), why.c_str());
    std::fflush(report_);
}

void Runner::figure(const std::string& name, std::optional<double> value, double limit) {
    if (!value) {
        // A figure left without a value still makes exitCode return 1, even though no side failure
        // is recorded under this name.
        anyFailed_ = true;
        std::fprintf(report_, "error: no figure %s: a side it rests on failed\n", name.c_str());
        std::fflush(report_);
        return;
    }
    PrintFigure(report_, name, *value, limit);
}

void FailBenchmark(const std::string& why) {
    // Writes to standard output, not to the runner's report stream.
    std::printf("error: %s\n", why.c_str());
    std::fflush(stdout);
    throw Abandoned();
}

int RunBenchmark(const std::function<int()>& body) {
    try {
        return body();
    } catch (const Abandoned&) {
        // Abandoned has already been reported. The stack has unwound through body, so its locals
        // are destroyed before 1 is returned.
        return 1;
    } catch (const std::exception& failure) {
        // What the fixtures need could not be had (a scratch directory, an X server).
        std::printf("error: %s\n", failure.what());
        std::fflush(stdout);
        return 1;
    }
}

}  // namespace bench
