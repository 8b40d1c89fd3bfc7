// The settings hive's costs that must grow no faster than the hive: its parse, one value read
// through the store (the whole file read and parsed, as a program asking for its host name does)
// and a rewrite after one set, each at 100,000 keys against 10,000 keys in the same run.
//
// Each measurement runs in a fresh process of this program, as a program reads its settings once,
// and times the step alone (the read: reads after one untimed, see kReadSeconds). After a warm-up
// run of each, each round runs every step at 10,000 keys and at 100,000 keys again and again, the
// two sizes in turns, until the step has been timed for about kSideSeconds at each size, and takes
// the mean of each size; each figure is the median of the rounds' growths. The same parse repeated in one process is
// printed too: there the small hive's freed memory stays in the caches and is handed out again, while the large hive's
// does not.
//
// Usage: settings_hive_bench [rounds]   (default 9; the hives are made in a scratch directory)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/generated_hive.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"
#include "bench/support/self_side.h"
#include "platform/settings/hive_file.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace hive = platform::hive;

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
// The timed steps of each size take about this long in a round.
constexpr double kSideSeconds = 0.1;
using bench::kKitKey;

std::string hiveText(int keys) { return bench::GeneratedHiveText(keys); }

std::string g_root;  // the scratch directory, also passed to the measuring processes

std::string hiveRoot(int keys) { return g_root + "/" + std::to_string(keys); }

// A read in a process takes a small part of a millisecond at 10,000 keys, less than the pages of
// code and memory that a process's first read is the first to touch: the reads are timed after
// one untimed, again and again until they have taken this long.
constexpr double kReadSeconds = 0.02;

// The reads of one value through the store: prints the seconds of one read, on the average, and
// the reads timed.
int measureReads(const platform::SettingsStore& store, int keys) {
    const auto read = [&store] {
        std::string host;
        return store.readString(platform::Hive::User, kKitKey, "HostName", host) == platform::StatusCode::Ok &&
               host == "devkit";
    };
    bool ok = read();
    double seconds = 0;
    int reads = 0;
    while (ok && (reads == 0 || seconds < kReadSeconds)) {
        const auto start = std::chrono::steady_clock::now();
        ok = read();
        seconds += bench::SecondsSince(start);
        ++reads;
    }
    if (!ok) {
        std::fprintf(stderr, "the read at %d keys gave a wrong result\n", keys);
        return 1;
    }
    bench::PrintValue("seconds", seconds / reads);
    bench::PrintValue("reads", reads);
    return 0;
}

// One measured step in this program started anew (`--side STEP KEYS ROOT`): prints its seconds.
int measure(const std::string& step, int keys) {
    const std::string root = hiveRoot(keys);
    const std::string file = root + "/user/hive.reg";
    const platform::SettingsStore store({root + "/machine", root + "/user"}, true);
    if (step == "read") return measureReads(store, keys);
    // The text is handed over to the parse, as the store hands over what it read.
    std::string text = kit_test::readFile(file);
    const std::size_t size = text.size();
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (step == "parse") {
        ok = hive::parse(std::move(text)).keys().size() == static_cast<std::size_t>(keys);
    } else if (step == "rewrite") {
        hive::HiveData data = hive::parse(std::move(text));
        data.setValue(kKitKey, {"Version", platform::ValueType::Number, "", 3});
        ok = hive::serialize(data).size() > size;
    }
    const double seconds = bench::SecondsSince(start);
    if (!ok) {
        std::fprintf(stderr, "the %s at %d keys gave a wrong result\n", step.c_str(), keys);
        return 1;
    }
    bench::PrintValue("seconds", seconds);
    return 0;
}

// The seconds a run of a step timed in all: its reads together, or its one parse or rewrite.
std::optional<double> TimedSeconds(const std::optional<bench::SideRun>& run) {
    if (!run) return std::nullopt;
    return run->seconds * run->value("reads").value_or(1);
}

// The same parse again and again in this process: seconds per parse.
double parseRepeated(int keys) {
    const std::string text = hiveText(keys);
    std::size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRepeats = 10;
    for (int i = 0; i < kRepeats; ++i) found += hive::parse(text).keys().size();
    const double seconds = bench::SecondsSince(start) / kRepeats;
    return found == static_cast<std::size_t>(keys) * kRepeats ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) {
        if (side->size() != 3) return 2;
        g_root = (*side)[2];
        return measure((*side)[0], std::atoi((*side)[1].c_str()));
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    kit_test::ScratchDir scratch("settings-hive-bench");
    g_root = scratch.path();
    for (const int keys : {kSmall, kLarge}) kit_test::writeFile(hiveRoot(keys) + "/user/hive.reg", hiveText(keys));

    const struct Step {
        const char* step;
        const char* figure;
    } steps[] = {
        {"parse", "settings_hive_parse"}, {"read", "settings_read_value"}, {"rewrite", "settings_hive_rewrite"}};
    const auto side = [&](const char* step, int keys) {
        return bench::SelfSide(std::string("the hive's ") + step + " at " + std::to_string(keys) + " keys",
                               {step, std::to_string(keys), g_root});
    };
    bench::Runner runner;
    std::vector<bench::Side> smallSides, largeSides;
    std::vector<int> smallRuns, largeRuns;
    for (const Step& step : steps) {
        smallSides.push_back(side(step.step, kSmall));
        largeSides.push_back(side(step.step, kLarge));
        // The warm-up, whose times tell how many runs fill a round's time on each side.
        smallRuns.push_back(bench::RunsFor(kSideSeconds, TimedSeconds(runner.run(smallSides.back()))));
        largeRuns.push_back(bench::RunsFor(kSideSeconds, TimedSeconds(runner.run(largeSides.back()))));
    }
    std::vector<bench::Rounds> growth(std::size(steps));
    std::vector<std::vector<double>> small(std::size(steps)), large(std::size(steps));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            const std::vector<std::optional<bench::SideRun>> mean =
                runner.runInTurns({{&smallSides[i], smallRuns[i]}, {&largeSides[i], largeRuns[i]}});
            const std::optional<double> s = bench::SecondsOf(mean[0]), l = bench::SecondsOf(mean[1]);
            growth[i].addRatio(l, s);
            if (s && l) {
                small[i].push_back(*s);
                large[i].push_back(*l);
            }
        }
    }
    for (std::size_t i = 0; i < std::size(steps); ++i)
        std::printf("%s: %.2f ms at %d keys (%d runs a round), %.2f ms at %d keys (%d runs a round), medians\n",
                    steps[i].step, bench::Median(small[i]) * 1e3, kSmall, smallRuns[i], bench::Median(large[i]) * 1e3,
                    kLarge, largeRuns[i]);
    const double repeatedSmall = parseRepeated(kSmall), repeatedLarge = parseRepeated(kLarge);
    std::printf("parse repeated in one process: %.2f ms at %d keys, %.2f ms at %d keys, growth %.2f\n",
                repeatedSmall * 1e3, kSmall, repeatedLarge * 1e3, kLarge, repeatedLarge / repeatedSmall);
    for (std::size_t i = 0; i < std::size(steps); ++i)
        runner.figure(std::string(steps[i].figure) + "_100000_vs_10000_keys", growth[i].median(), 12);
    return runner.exitCode();
}
