// A kit program reading one setting at its start, as a user runs it: GetHostName (the settings
// tool under that name) on a user hive of 100,000 and of 600,000 keys whose last section is the
// kit's key, against `grep -F -A1 '[Software\Varnel\Discwright]' HIVE` on the same file. Each side
// is a fresh process; the sides alternate, a round each, and each figure is the median of the
// rounds' ratios. The peak resident memory of GetHostName at 600,000 keys must stay below half the
// hive file's size.
//
// Usage: settings_get_bench [rounds]   (default 9; the hives are made in $TMPDIR)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/generated_hive.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLimit = 3;

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const kit_test::ScratchDir scratch("settings-get-bench");
    const std::string getHostName = kit_test::besideSelf("GetHostName");
    bench::Runner runner;
    for (const int keys : {100000, 600000}) {
        const std::string root = scratch.makeDir(std::to_string(keys));
        const std::string hive = root + "/user/hive.reg";
        kit_test::writeFile(hive, bench::GeneratedHiveText(keys));
        bench::Side get = bench::ProgramSide("GetHostName at " + std::to_string(keys) + " keys", {getHostName},
                                             {{"VARNEL_REGISTRY_ROOT", root}});
        bench::Side grep = bench::ProgramSide("grep at " + std::to_string(keys) + " keys",
                                              {"grep", "-F", "-A1", "[" + std::string(bench::kKitKey) + "]", hive});

        // The warm-up, which also checks what the tool answers.
        bench::Side answer = get;
        answer.check = [](const bench::SideRun& run) {
            return run.out == "devkit" ? std::string() : "answered \"" + run.out + "\", not devkit";
        };
        runner.require(answer);
        runner.require(grep);

        get.output = grep.output = "/dev/null";
        bench::Rounds ratios;
        long peakKiB = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<bench::SideRun> read = runner.run(get);
            const std::optional<double> found = runner.seconds(grep);
            ratios.addRatio(bench::SecondsOf(read), found);
            if (read) peakKiB = std::max(peakKiB, read->peakKiB);
            std::printf("%d keys, round %d: GetHostName %s, grep %s\n", keys, round + 1,
                        bench::Shown(bench::SecondsOf(read)).c_str(), bench::Shown(found).c_str());
        }
        runner.figure("settings_get_" + std::to_string(keys) + "_keys_vs_grep", ratios.median(), kLimit);
        if (keys == 600000) {
            const double halfHiveKiB = static_cast<double>(fs::file_size(hive)) / 1024 / 2;
            runner.figure("settings_get_600000_keys_peak_rss_kib",
                          ratios.median() ? std::optional<double>(static_cast<double>(peakKiB)) : std::nullopt,
                          halfHiveKiB);
        }
    }
    return runner.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
