// The settings hive's costs that must grow no faster than the hive: its parse, one value read
// through the store (the whole file read and parsed, as a program asking for its host name does)
// and a rewrite after one set, each at 100,000 keys against 10,000 keys in the same run.
//
// Each measurement runs in a fresh process of this program, as a program reads its settings once.
// The same parse repeated in one process is printed too: there the small hive's freed memory stays
// in the caches and is handed out again, while the large hive's does not.
//
// Usage: settings_hive_bench [benchmark flags]   (the hives are made in a scratch directory)

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/support/figure.h"
#include "bench/support/generated_hive.h"
#include "bench/support/ratio_reporter.h"
#include "platform/settings/hive_file.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace hive = platform::hive;

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
using bench::kKitKey;

std::string hiveText(int keys) { return bench::GeneratedHiveText(keys); }

std::string g_root;  // the scratch directory, also passed to the measuring processes

std::string hiveRoot(int keys) { return g_root + "/" + std::to_string(keys); }

// One measured step in this program started anew (`--measure STEP KEYS`): prints its seconds.
int measure(const std::string& step, int keys) {
    const std::string root = hiveRoot(keys);
    const std::string file = root + "/user/hive.reg";
    const platform::SettingsStore store({root + "/machine", root + "/user"}, true);
    const std::string text = step == "read" ? std::string() : kit_test::readFile(file);
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (step == "parse") {
        ok = hive::parse(text).keys().size() == static_cast<std::size_t>(keys);
    } else if (step == "read") {
        std::string host;
        ok = store.readString(platform::Hive::User, kKitKey, "HostName", host) == platform::StatusCode::Ok;
    } else if (step == "rewrite") {
        hive::HiveData data = hive::parse(text);
        data.setValue(kKitKey, {"Version", platform::ValueType::Number, "", 3});
        ok = hive::serialize(data).size() > text.size();
    }
    if (!ok) return 1;
    std::printf("%.9f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// Seconds of one step in a fresh process of this program; negative when it fails.
double secondsInFreshProcess(const char* step, int keys) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const std::string count = std::to_string(keys);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl("/proc/self/exe", "settings_hive_bench", "--measure", step, count.c_str(), g_root.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[64] = {};
    std::size_t got = 0;
    for (ssize_t n; got + 1 < sizeof buffer && (n = ::read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::strtod(buffer, nullptr);
}

void runFresh(benchmark::State& state, const char* step) {
    for (auto _ : state) {
        const double seconds = secondsInFreshProcess(step, static_cast<int>(state.range(0)));
        if (seconds < 0) {
            state.SkipWithError("the measured step failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void Parse(benchmark::State& state) { runFresh(state, "parse"); }
void ReadValue(benchmark::State& state) { runFresh(state, "read"); }
void Rewrite(benchmark::State& state) { runFresh(state, "rewrite"); }

// The same parse again and again in this process.
void ParseRepeated(benchmark::State& state) {
    const std::string text = hiveText(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(hive::parse(text).keys().size());
}

}  // namespace

BENCHMARK(Parse)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadValue)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrite)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseRepeated)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--measure") {
        g_root = argv[4];
        return measure(argv[2], std::atoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    kit_test::ScratchDir scratch("settings-hive-bench");
    g_root = scratch.path();
    for (const int keys : {kSmall, kLarge}) kit_test::writeFile(hiveRoot(keys) + "/user/hive.reg", hiveText(keys));
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string fresh = "/iterations:15/manual_time";
    const auto at = [&](const std::string& name, int keys, const std::string& suffix) {
        return reporter.timeOf(name + "/" + std::to_string(keys) + suffix);
    };
    const auto ratio = [&](const std::string& name, const std::string& suffix) {
        const double small = at(name, kSmall, suffix);
        return small > 0 ? at(name, kLarge, suffix) / small : 0.0;
    };
    for (const int keys : {kSmall, kLarge}) {
        std::printf("parse time at %d keys: %.2f ms (fresh process), %.2f ms (repeated in one process)\n", keys,
                    at("Parse", keys, fresh), at("ParseRepeated", keys, ""));
    }
    std::printf("repeated parse in one process: 100000 vs 10000 keys = %.2f\n", ratio("ParseRepeated", ""));
    const struct {
        const char* benchmark;
        const char* figure;
    } figures[] = {
        {"Parse", "settings_hive_parse"}, {"ReadValue", "settings_read_value"}, {"Rewrite", "settings_hive_rewrite"}};
    for (const auto& f : figures)
        bench::PrintFigure(std::string(f.figure) + "_100000_vs_10000_keys", ratio(f.benchmark, fresh), 12);
    return 0;
}
