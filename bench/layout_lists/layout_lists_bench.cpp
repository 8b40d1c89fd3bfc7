// The console editor on long lists, end to end, at 10,000 and 100,000 items: verify of a layout
// with a large alignment table, an argument file of -uf words naming files of the DVD root, one of
// distinct -uf paths the DVD root does not hold, and one of -fa words. Each run is a fresh process;
// a round runs each size again and again, the two in turns, until each has run for about
// kSideSeconds (the number of runs set by a warm-up run of each), and takes the mean run of each.
// Linear work grows about 10x; each case's figure is the median of the rounds' growths.
//
// Usage: layout_lists_bench [rounds [small]]   (default 5 and 10000, the large size ten times the
// small one; the trees are made in $TMPDIR)

#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int kSmall = 10000;
int kLarge = 100000;

// Each side's runs of a round take about this long in all: a run at 10,000 items takes a few
// hundredths of a second, most of it the program's start and end.
constexpr double kSideSeconds = 1.0;

// A layout of a small DVD root with `alignments` entries in its alignment table.
void WriteAlignmentLayout(const fs::path& file, const fs::path& root, int alignments) {
    std::ofstream out(file, std::ios::binary);
    out << "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=" << root.string() << "\r\nUserAlign=0x20\r\n";
    out << "\r\n[BB2]\r\nGameApp=file0.bin\r\n";
    out << "\r\n[FileAlignment]\r\n";
    for (int i = 0; i < alignments; ++i) out << "e" << i << "=" << (32 << (i % 8)) << "\r\n";
    out << "\r\n[UserFiles]\r\n.,0,0,32\r\n";
}

// An argument file for `Flayd @file`: a new layout of root with the words make gives for 0..count-1.
void WriteArgumentFile(const fs::path& file, const fs::path& layout, const fs::path& root, int count,
                       const std::function<std::string(int)>& word) {
    std::ofstream out(file, std::ios::binary);
    out << "-nologo -new \"" << layout.string() << "\" \"-dr=" << root.string() << "\"\n";
    for (int i = 0; i < count; ++i) out << word(i) << "\n";
}

std::string BackslashPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (argc > 2) {
        kSmall = std::atoi(argv[2]);
        kLarge = 10 * kSmall;
    }
    const kit_test::ScratchDir scratch("layout-lists-bench");
    const fs::path work = scratch.path();
    const kit_test::ScratchSettings settings(scratch.file("reg"));
    const std::string flayd = kit_test::besideSelf("Flayd");
    const std::vector<std::pair<std::string, std::string>> environment = {settings.environment(),
                                                                          {"TMPDIR", work.string()}};

    // DVD roots of 10,000 and 100,000 files for the -uf words that name files, and one of 2,000
    // files in 20 directories that the other cases search.
    const fs::path rootSmall = work / "root-10k";
    const fs::path rootLarge = work / "root-100k";
    const fs::path rootFixed = work / "root-2k";
    bench::MakeTree(rootSmall, kSmall);
    bench::MakeTree(rootLarge, kLarge);
    bench::MakeTree(rootFixed, 2000);

    struct Case {
        const char* name;
        bench::Side small, large;  // the runs at both sizes
    };
    std::vector<Case> cases;
    const auto side = [&](const std::string& what, int n, std::vector<std::string> args) {
        bench::Side s = bench::ProgramSide("Flayd " + what + " of " + std::to_string(n), {flayd}, environment);
        s.argv.insert(s.argv.end(), args.begin(), args.end());
        return s;
    };
    {
        Case verify{"verify_alignment_table_growth", {}, {}};
        for (const int n : {kSmall, kLarge}) {
            const fs::path layout = work / ("align-" + std::to_string(n) + ".vxq");
            WriteAlignmentLayout(layout, rootFixed, n);
            bench::Side s = side("-verify", n, {"-nologo", "-verify", layout.string()});
            // The report of the verify is what it must make.
            s.check = [](const bench::SideRun& run) { return run.out.empty() ? "printed no report" : ""; };
            (n == kSmall ? verify.small : verify.large) = s;
        }
        cases.push_back(verify);
    }
    const auto argumentCase = [&](const char* name, const char* stem, const std::function<fs::path(int)>& rootFor,
                                  const std::function<std::string(int)>& word) {
        Case c{name, {}, {}};
        for (const int n : {kSmall, kLarge}) {
            const std::string base = (work / stem).string() + "-" + std::to_string(n);
            WriteArgumentFile(base + ".txt", base + ".vxq", rootFor(n), n, word);
            bench::Side s = side(std::string("@") + stem, n, {"@" + base + ".txt"});
            s.mustMake = base + ".vxq";
            (n == kSmall ? c.small : c.large) = s;
        }
        cases.push_back(c);
    };
    argumentCase(
        "uf_words_growth", "uf", [&](int n) { return n == kSmall ? rootSmall : rootLarge; },
        [](int i) { return "-uf=" + BackslashPath(bench::TreeFile(i)); });
    argumentCase(
        "uf_missing_paths_growth", "missing", [&](int) -> const fs::path& { return rootFixed; },
        [](int i) { return "-uf=gone\\missing" + std::to_string(i) + ".bin"; });
    argumentCase(
        "fa_words_growth", "fa", [&](int) -> const fs::path& { return rootFixed; },
        [](int i) { return "-fa=x" + std::to_string(i) + "," + std::to_string(32 << (i % 8)); });

    bench::Runner runner;
    bool allRan = true;
    for (const Case& c : cases) {
        // The warm-up, whose times tell how many runs fill a round's time on each side.
        const int smallRuns = bench::RunsFor(kSideSeconds, runner.seconds(c.small));
        const int largeRuns = bench::RunsFor(kSideSeconds, runner.seconds(c.large));
        bench::Rounds growth;
        std::vector<double> small, large;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<std::optional<bench::SideRun>> mean =
                runner.runInTurns({{&c.small, smallRuns}, {&c.large, largeRuns}});
            const std::optional<double> s = bench::SecondsOf(mean[0]), l = bench::SecondsOf(mean[1]);
            growth.addRatio(l, s);
            if (s && l) {
                small.push_back(*s);
                large.push_back(*l);
            }
        }
        allRan = allRan && growth.median();
        std::printf("%s: %d items %.3f s (%d runs a round), %d items %.3f s (%d runs a round), medians\n", c.name,
                    kSmall, bench::Median(small), smallRuns, kLarge, bench::Median(large), largeRuns);
        runner.figure(c.name, growth.median(), 12);
    }
    runner.figure("flayd_peak_rss_kib_per_1000_items",
                  allRan ? std::optional<double>(static_cast<double>(bench::PeakResidentKiB(true)) * 1000.0 / kLarge)
                         : std::nullopt,
                  1024);
    return runner.exitCode();
}
