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
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/fresh_process.h"
#include "bench/support/generated_hive.h"
#include "bench/support/layout_bench.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLimit = 3;

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const kit_test::ScratchDir scratch("settings-get-bench");
    const std::string getHostName = kit_test::besideSelf("GetHostName");
    for (const int keys : {100000, 600000}) {
        const std::string root = scratch.makeDir(std::to_string(keys));
        const std::string hive = root + "/user/hive.reg";
        kit_test::writeFile(hive, bench::GeneratedHiveText(keys));
        const std::vector<std::pair<std::string, std::string>> environment{{"VARNEL_REGISTRY_ROOT", root}};
        const std::vector<std::string> get{getHostName};
        const std::vector<std::string> grep{"grep", "-F", "-A1", "[" + std::string(bench::kKitKey) + "]", hive};

        // The warm-up, which also checks what the tool answers.
        const std::string answer = scratch.file("answer.txt");
        const bench::FreshRun first = bench::RunFresh(get, environment, answer);
        if (!first.ok) bench::FailBenchmark("GetHostName: " + first.failure);
        if (kit_test::readFile(answer) != "devkit")
            bench::FailBenchmark("GetHostName answered \"" + kit_test::readFile(answer) + "\", not devkit");
        if (!bench::RunFresh(grep).ok) bench::FailBenchmark("grep cannot read " + hive);

        std::vector<double> ratios;
        long peakKiB = 0;
        for (int round = 0; round < rounds; ++round) {
            const bench::FreshRun read = bench::RunFresh(get, environment);
            const bench::FreshRun found = bench::RunFresh(grep);
            if (!read.ok) bench::FailBenchmark("GetHostName: " + read.failure);
            if (!found.ok) bench::FailBenchmark("grep: " + found.failure);
            ratios.push_back(read.seconds / found.seconds);
            peakKiB = std::max(peakKiB, read.peakKiB);
            std::printf("%d keys, round %d: GetHostName %.1f ms, grep %.1f ms\n", keys, round + 1, read.seconds * 1e3,
                        found.seconds * 1e3);
        }
        bench::PrintFigure("settings_get_" + std::to_string(keys) + "_keys_vs_grep", bench::Median(ratios), kLimit);
        if (keys == 600000) {
            const double halfHiveKiB = static_cast<double>(fs::file_size(hive)) / 1024 / 2;
            bench::PrintFigure("settings_get_600000_keys_peak_rss_kib", static_cast<double>(peakKiB), halfHiveKiB);
        }
    }
    return 0;
}
