// The runner against real processes: shell commands that succeed, fail in each way a run can
// fail, make or leave out their output, and print what they measured.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Runs the script under /bin/sh -c, so the script's exit code, the signal that ends it and what it
// prints are all the side's own.
bench::Side Shell(const std::string& name, const std::string& script) {
    bench::Side side;
    side.name = name;
    side.argv = {"/bin/sh", "-c", script};
    return side;
}

// A runner whose report lines the test reads back.
class Reported {
public:
    // The runner writes its report lines into an anonymous temporary file; file_ is declared
    // before runner, so it is opened before runner is built with it.
    Reported() : file_(std::tmpfile()), runner(file_) {}
    ~Reported() { std::fclose(file_); }
    std::string text() const {
        // Reads from the start, then seeks back to the end so that lines the runner writes
        // afterwards follow what was read instead of overwriting it.
        std::rewind(file_);
        std::string all;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, n);
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    std::FILE* file_;

public:
    bench::Runner runner;
};

// One way a run can fail, with the script that fails that way and the text its one error line must
// hold.
struct FailingRun {
    const char* label;
    const char* script;  // {made}: a file the side must make
    // When set, the side must print a "seconds: N" line for the run to count.
    bool reportsSeconds;
    const char* error;  // what the error line must hold
};

// Lets gtest show the case's label in its messages instead of the struct's bytes.
void PrintTo(const FailingRun& c, std::ostream* os) { *os << c.label; }

class RunnerFails : public testing::TestWithParam<FailingRun> {};

TEST_P(RunnerFails, GivesNoTimeReportsTheSideAndEndsWithOne) {
    const FailingRun& c = GetParam();
    const kit_test::ScratchDir scratch("runner-test");
    // The file already holds text before the run, so the "made no" cases show that the runner does
    // not take a file left from before as one the side made.
    const std::string made = scratch.write("made.txt", "left from before\n");
    std::string script = c.script;
    // Replaces the first "{made}" only (6 is its length); each script holds at most one.
    if (const std::size_t at = script.find("{made}"); at != std::string::npos) script.replace(at, 6, made);
    bench::Side side = Shell("the side", script);
    side.mustMake = made;
    side.reportsSeconds = c.reportsSeconds;
    Reported reported;

    EXPECT_FALSE(reported.runner.run(side));
    const std::vector<std::string> lines = kit_test::lines(reported.text());
    // The report holds the error line and nothing else.
    ASSERT_EQ(lines.size(), 1u);
    // rfind at position 0 checks that the line starts with the prefix.
    EXPECT_EQ(lines[0].rfind("error: the side: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
    EXPECT_EQ(reported.runner.exitCode(), 1);
    // The runner keeps the failure and the side's name, and its exit code turns to 1.
    EXPECT_TRUE(reported.runner.failed("the side"));
}

// The label also names each test. "kill -KILL $$" kills the shell itself, giving signal 9; ": >"
// leaves an empty file. In the last case only the final line on standard error follows the exit
// code.
INSTANTIATE_TEST_SUITE_P(
    Ways, RunnerFails,
    testing::Values(FailingRun{"exits_non_zero", "echo made > {made}; exit 3", false, "exited with code 3"},
                    FailingRun{"killed", "echo made > {made}; kill -KILL $$", false, "killed by signal 9"},
                    FailingRun{"makes_nothing", "exit 0", false, "made no "},
                    FailingRun{"makes_an_empty_file", ": > {made}", false, "made no "},
                    FailingRun{"prints_no_time", "echo made > {made}", true, "printed no time"},
                    FailingRun{"prints_a_time_that_is_no_number", "echo made > {made}; echo 'seconds: soon'", true,
                               "printed no time"},
                    FailingRun{"says_why_on_standard_error",
                               "echo 'first' >&2; echo 'cannot open the root' >&2; exit 1", false,
                               "exited with code 1: cannot open the root"}),
    [](const testing::TestParamInfo<FailingRun>& info) { return std::string(info.param.label); });

TEST(Runner, TimesAGoodRunAndKeepsItsOutput) {
    const kit_test::ScratchDir scratch("runner-test");
    // Only the two echo lines reach standard output; the third goes into the file, and value()
    // reads numbers from "name: number" lines such as "entries: 42".
    bench::Side side = Shell("maker", "echo listing; echo entries: 42; echo made > " + scratch.file("made.txt"));
    side.mustMake = scratch.file("made.txt");
    Reported reported;
    const std::optional<bench::SideRun> run = reported.runner.run(side);
    ASSERT_TRUE(run);
    EXPECT_GT(run->seconds, 0);
    EXPECT_EQ(run->out, "listing\nentries: 42\n");
    EXPECT_EQ(run->value("entries"), 42);
    EXPECT_FALSE(run->value("missing"));
    // A run that succeeds writes no report line.
    EXPECT_EQ(reported.text(), "");
    EXPECT_EQ(reported.runner.exitCode(), 0);
}

// The peak is the side's own: a run that holds 64 MiB shows it, the next small one does not, nor
// what this process held before it started the side.
TEST(Runner, ARunTellsThePeakMemoryOfItsSide) {
    // Fixtures of 128 MiB, given back to the system (whatever the allocator keeps).
    constexpr std::size_t kFixtures = 128u << 20;
    // Touching 128 MiB raises this process's peak resident memory, and munmap hands the pages back
    // before the sides start.
    void* fixtures = ::mmap(nullptr, kFixtures, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fixtures, MAP_FAILED);
    std::memset(fixtures, 1, kFixtures);
    ASSERT_EQ(::munmap(fixtures, kFixtures), 0);
    Reported reported;
    // dd with bs=64M holds a 64 MiB buffer, so its peak is at least 65536 KiB.
    bench::Side large = bench::ProgramSide("dd", {"dd", "if=/dev/zero", "of=/dev/null", "bs=64M", "count=1"});
    const std::optional<bench::SideRun> held = reported.runner.run(large);
    const std::optional<bench::SideRun> small = reported.runner.run(Shell("small", "exit 0"));
    ASSERT_TRUE(held && small);
    EXPECT_GE(held->peakKiB, 64 * 1024);
    EXPECT_GT(small->peakKiB, 0);
    // Under 16 MiB shows that neither the 128 MiB this process touched nor dd's peak is counted
    // for the small side.
    EXPECT_LT(small->peakKiB, 16 * 1024);
}

// A runner that still holds 128 MiB resident does not pass them on to the small side it starts.
TEST(Runner, ASmallSideIsSmallBesideALargeRunner) {
    // These pages stay mapped and resident while the small side starts.
    constexpr std::size_t kHeld = 128u << 20;
    void* held = ::mmap(nullptr, kHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(held, MAP_FAILED);
    std::memset(held, 1, kHeld);
    Reported reported;
    const std::optional<bench::SideRun> small = reported.runner.run(Shell("small", "exit 0"));
    ::munmap(held, kHeld);
    // munmap comes before this assertion, so a failing assertion's early return cannot skip it.
    ASSERT_TRUE(small) << reported.text();
    EXPECT_GT(small->peakKiB, 0);
    EXPECT_LT(small->peakKiB, 16 * 1024);
}

TEST(Runner, TheTimeASidePrintsIsItsTime) {
    bench::Side side = Shell("self-timed", "echo 'seconds: 0.25'");
    side.reportsSeconds = true;
    Reported reported;
    // With reportsSeconds set, seconds() gives the printed 0.25 and not the time the runner
    // measures.
    EXPECT_EQ(reported.runner.seconds(side), 0.25);
}

TEST(Runner, StandardOutputGoesToTheFileGiven) {
    const kit_test::ScratchDir scratch("runner-test");
    bench::Side side = Shell("lister", "echo a,1; echo b,2");
    side.output = scratch.file("listing.txt");
    // The output file also serves as the file the side must make, so it must end up with content.
    side.mustMake = side.output;
    Reported reported;
    ASSERT_TRUE(reported.runner.run(side));
    EXPECT_EQ(kit_test::readFile(side.output), "a,1\nb,2\n");
}

TEST(Runner, TheEnvironmentAndWorkingDirectoryReachTheSide) {
    const kit_test::ScratchDir scratch("runner-test");
    bench::Side side = Shell("env", "echo \"$BENCH_WORD $(pwd)\"");
    side.environment = {{"BENCH_WORD", "given"}};
    side.workingDirectory = scratch.path();
    Reported reported;
    const std::optional<bench::SideRun> run = reported.runner.run(side);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "given " + scratch.path() + "\n");
}

TEST(Runner, AProgramThatCannotStartIsAFailure) {
    bench::Side side;
    side.name = "missing";
    // Nothing exists at this path; the error line names it.
    side.argv = {"/nonexistent/bench-side"};
    Reported reported;
    EXPECT_FALSE(reported.runner.run(side));
    EXPECT_NE(reported.text().find("error: missing: cannot start /nonexistent/bench-side"), std::string::npos);
}

TEST(Runner, ACheckThatFindsSomethingWrongFailsTheRun) {
    bench::Side side = Shell("checked", "echo 'GameName=Old'");
    // A non-empty string from the check fails the run and becomes the error text word for word.
    side.check = [](const bench::SideRun& run) {
        return run.out.find("GameName=New") == std::string::npos ? "left the old name" : "";
    };
    Reported reported;
    EXPECT_FALSE(reported.runner.run(side));
    EXPECT_EQ(reported.text(), "error: checked: left the old name\n");
}

TEST(Runner, ASideThatFailedIsNotRunAgain) {
    const kit_test::ScratchDir scratch("runner-test");
    // Each run appends "run" to the log, so the log counts how often the process really started.
    const bench::Side side = Shell("flaky", "echo run >> " + scratch.file("log") + "; exit 1");
    Reported reported;
    EXPECT_FALSE(reported.runner.run(side));
    EXPECT_FALSE(reported.runner.run(side));
    // The second call starts nothing and writes no second error line.
    EXPECT_EQ(kit_test::readFile(scratch.file("log")), "run\n");
    EXPECT_EQ(kit_test::lines(reported.text()).size(), 1u);
}

// The side that has run for the shorter time goes next; each side gives its mean run.
TEST(Runner, SidesRunInTurnsAndGiveTheirMeanRun) {
    const kit_test::ScratchDir scratch("runner-test");
    const std::string log = scratch.file("log");
    bench::Side slow = Shell("slow", "printf a >> " + log + "; echo 'seconds: 0.2'");
    bench::Side quick =
        Shell("quick", "printf b >> " + log + "; echo 'seconds: 0.1'; echo \"made: $(wc -c < " + log + ")\"");
    slow.reportsSeconds = quick.reportsSeconds = true;
    Reported reported;
    // The side with less time so far runs next, and the earlier side wins a tie: 0,0 gives a;
    // 0.2,0 gives b; 0.2,0.1 gives b; 0.2,0.2 gives a; then the quick side runs its last two,
    // making "abbabb".
    const std::vector<std::optional<bench::SideRun>> mean = reported.runner.runInTurns({{&slow, 2}, {&quick, 4}});
    EXPECT_EQ(kit_test::readFile(log), "abbabb");
    ASSERT_EQ(mean.size(), 2u);
    ASSERT_TRUE(mean[0] && mean[1]) << reported.text();
    EXPECT_DOUBLE_EQ(mean[0]->seconds, 0.2);
    EXPECT_DOUBLE_EQ(mean[1]->seconds, 0.1);
    // Every byte is written by its last run, so wc counts 6.
    EXPECT_EQ(mean[1]->value("made"), 6);  // the output of its last run
    EXPECT_EQ(reported.text(), "");
}

// A side whose second run fails gives nothing and runs no more; the other side runs all its runs.
TEST(Runner, ASideThatFailsInItsTurnsGivesNothing) {
    const kit_test::ScratchDir scratch("runner-test");
    const std::string ran = scratch.file("ran"), log = scratch.file("log");
    // The first run makes the "ran" file and logs an a; the second finds the file and exits with
    // 4.
    const bench::Side once = Shell("once", "test -e " + ran + " && exit 4; : > " + ran + "; printf a >> " + log);
    const bench::Side steady = Shell("steady", "printf b >> " + log);
    Reported reported;
    const std::vector<std::optional<bench::SideRun>> mean = reported.runner.runInTurns({{&once, 3}, {&steady, 3}});
    ASSERT_EQ(mean.size(), 2u);
    EXPECT_FALSE(mean[0]);
    EXPECT_TRUE(mean[1]);
    const std::string order = kit_test::readFile(log);
    EXPECT_EQ(std::count(order.begin(), order.end(), 'a'), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), 'b'), 3);
    EXPECT_EQ(reported.text(), "error: once: exited with code 4\n");
    EXPECT_EQ(reported.runner.exitCode(), 1);
}

TEST(Runner, RunsForFillTheTimeGiven) {
    // The count is the target time over one run's time, rounded up and held between 1 and 1000:
    // 0.5/0.12 is about 4.17, giving 5; 0.5/2.0 gives 1; 0.5/1e-9 gives 1000; no time gives 1.
    EXPECT_EQ(bench::RunsFor(0.5, 0.1), 5);
    EXPECT_EQ(bench::RunsFor(0.5, 0.12), 5);
    EXPECT_EQ(bench::RunsFor(0.5, 2.0), 1);
    EXPECT_EQ(bench::RunsFor(0.5, 1e-9), 1000);
    EXPECT_EQ(bench::RunsFor(0.5, std::nullopt), 1);
}

// time() runs the work in this process: an empty string means success, any other string is the
// error.
TEST(Runner, WorkInThisProcessFailsWithWhatItSays) {
    Reported reported;
    int calls = 0;
    EXPECT_TRUE(reported.runner.time("good", [&] {
        ++calls;
        return std::string();
    }));
    EXPECT_FALSE(reported.runner.time("bad", [&] {
        ++calls;
        return std::string("the list kept 3 rows");
    }));
    // "bad" has already failed, so this work is not called and calls stays at 2.
    EXPECT_FALSE(reported.runner.time("bad", [&] {
        ++calls;
        return std::string();
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reported.text(), "error: bad: the list kept 3 rows\n");
    EXPECT_EQ(reported.runner.exitCode(), 1);
}

TEST(Runner, AFigureWithoutAValueIsAnErrorLine) {
    Reported reported;
    // 1.25 is within its target of 1.5, so the exit code stays 0; the value is printed with three
    // decimals.
    reported.runner.figure("measured", 1.25, 1.5);
    EXPECT_EQ(reported.runner.exitCode(), 0);
    // A figure with no value prints an error line and sets the exit code to 1.
    reported.runner.figure("spoilt", std::nullopt, 1.5);
    EXPECT_EQ(reported.text(),
              "figure: measured = 1.250 (target <= 1.5)\n"
              "error: no figure spoilt: a side it rests on failed\n");
    EXPECT_EQ(reported.runner.exitCode(), 1);
}

TEST(Rounds, TheMedianOfTheRoundsCounts) {
    bench::Rounds odd;
    for (double v : {3.0, 1.0, 2.0}) odd.add(v);
    // With an odd count the median is the middle value; with an even count it is the mean of the
    // two middle ones.
    EXPECT_EQ(odd.median(), 2.0);
    bench::Rounds even;
    for (double v : {4.0, 1.0, 3.0, 2.0}) even.add(v);
    EXPECT_EQ(even.median(), 2.5);
    bench::Rounds ratios;
    // The ratios are 1.5, 0.25 and 1.0; sorted, their middle is 1.0.
    ratios.addRatio(3.0, 2.0);
    ratios.addRatio(1.0, 4.0);
    ratios.addRatio(2.0, 2.0);
    EXPECT_EQ(ratios.median(), 1.0);
}

TEST(Rounds, OneMissingRoundSpoilsTheFigure) {
    const struct {
        std::optional<double> part, whole;
    } spoilers[] = {{std::nullopt, 1.0}, {1.0, std::nullopt}, {1.0, 0.0}};
    for (const auto& s : spoilers) {
        bench::Rounds rounds;
        rounds.addRatio(1.0, 2.0);
        rounds.addRatio(s.part, s.whole);
        rounds.addRatio(1.0, 2.0);
        // One spoilt round gives no median, even when the other rounds are good.
        EXPECT_FALSE(rounds.median());
    }
    bench::Rounds none;
    // With no rounds there is no median either, and a round added as nullopt spoils it.
    EXPECT_FALSE(none.median());
    none.add(std::nullopt);
    EXPECT_FALSE(none.median());
}

}  // namespace
