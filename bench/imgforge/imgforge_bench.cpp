// Image builds of 20,000- and 100,000-file layouts whose DVD root lies on a FAT32 image, against
// mtools listing the same tree (mdir -/ -i IMAGE ::). Each of kRuns runs, after one warm-up run of
// each, builds and lists the small tree, then the large one; the median of the per-run ratios is
// each figure, the growth too (the large build over the small one of the same run). Peak resident
// memory (getrusage) is given per 1,000 layout entries: the small tree's after its warm-up build,
// before the large tree is built, the large tree's at the end.
//
// Both trees have the same shape (directories of 100 one-byte files with long names), so the
// growth measures size alone. The system files that a build writes are copied onto the image
// after the warm-up build, so every lookup of the timed builds finds its file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/layout_bench.h"
#include "imagebuild/Imgforge/build_steps.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "platform/drives/drive_table.h"
#include "platform/module/string_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerDirectory = 100;
constexpr int kRuns = 7;
constexpr double kRatioLimit = 0.7;
constexpr double kGrowthLimit = 5.5;
constexpr double kMemoryLimitKiB = 1024;  // peak resident KiB per 1,000 entries

struct Outcome {
    double ratio = 0;  // median of build / mdir over the runs
    double peakKiBPer1000 = 0;
};
std::map<int, Outcome> g_outcomes;  // by file count
double g_growth = 0;                // median over the runs of the large build over the small one

bool Run(const std::vector<std::string>& argv) { return bench::TimeRun(argv, "", {{"MTOOLS_SKIP_CHECK", "1"}}) >= 0; }

// One tree of `files` files in directories of kFilesPerDirectory, its layout on a drive of its
// own and a FAT32 image of it as the drive's raw source.
class Tree {
public:
    Tree(int files, char letter) : files_(files), letter_(letter), scratch_("imgforge-bench") {}

    bool Prepare() {
        const fs::path work = scratch_.path();
        mount_ = work / "mnt";
        const fs::path bench = mount_ / "Games" / "Bench";
        const fs::path root = bench / "root";
        fs::create_directories(root);
        std::ofstream layout((bench / "bench.vxq").string(), std::ios::binary);
        layout << "[General]\r\nDvdRoot=" << letter_
               << ":\\Games\\Bench\\root\r\nPlacement=beg\r\n[BB2]\r\nFstStart=0x20440\r\n"
                  "FstEndAddress=0x80400000\r\n[FileAlignment]\r\nbin=32\r\n[UserFiles]\r\n.,0,0,0\r\n";
        for (int d = 0; d < files_ / kFilesPerDirectory; ++d) {
            const std::string dir = "level" + std::to_string(d);
            fs::create_directories(root / dir);
            layout << dir << "\\.,0,0,0\r\n";
            for (int f = 0; f < kFilesPerDirectory; ++f) {
                const std::string name = "asset number " + std::to_string(f) + ".bin";
                std::ofstream(root / dir / name) << 'x';
                layout << dir << "\\" << name << ",1,0,0\r\n";
            }
        }
        layout.close();
        if (!layout) return false;
        std::ofstream(mount_ / "bi2.bin") << std::string(8192, '\0');
        std::ofstream(work / "apploader.img") << "bench apploader";
        image_ = (work / "disk.img").string();
        // 512-byte clusters: one a file, and directories of many clusters.
        const std::string kib = std::to_string(64000 + files_ * 2);
        if (!Run({"mkfs.fat", "-C", "-F", "32", "-s", "1", image_, kib})) return false;
        if (!Run({"mcopy", "-s", "-i", image_, (mount_ / "Games").string(), (mount_ / "bi2.bin").string(), "::/"}))
            return false;

        platform::SettingsStore store;
        platform::DriveEntry entry;
        entry.letter = letter_;
        entry.mountPoint = mount_.string();
        entry.rawSource = image_;
        entry.backend = platform::VolumeBackend::Image;
        if (!platform::setDriveEntry(store, entry)) return false;
        return static_cast<bool>(store.writeString(platform::Hive::Machine,
                                                   "Software\\Varnel\\Pellwin Development Kit Integration",
                                                   "KvxApploaderPath", (work / "apploader.img").string()));
    }

    // The system files of the last build onto the image, where the disc map looks them up.
    bool CopySystemFilesIn() {
        const fs::path bench = mount_ / "Games" / "Bench";
        return Run({"mcopy", "-o", "-i", image_, (bench / "boot.bin").string(), (bench / "appldr.bin").string(),
                    (bench / "fst.bin").string(), "::/Games/Bench"});
    }

    bool Build() const {
        // The table of these layouts is above the disc's 0x40000-byte limit, so the build is
        // measured without that check: every step runs to the disc map.
        const std::string layout = std::string(1, letter_) + ":\\Games\\Bench\\bench.vxq";
        return imagebuild::BuildImage(
                   layout.c_str(), [] { return &platform::ownStringTable(); }, false) == ImgforgeResult::Ok;
    }

    bool List() const { return Run({"mdir", "-/", "-i", image_, "::"}); }

private:
    int files_;
    char letter_;
    kit_test::ScratchDir scratch_;
    fs::path mount_;
    std::string image_;
};

template <typename F>
double Seconds(F&& step, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = step() && ok;
    return bench::SecondsSince(start);
}

double PeakKiB() { return static_cast<double>(bench::PeakResidentKiB(false)); }

// Both trees are made first; each run then builds and lists the small one, then the large one,
// so that the growth too is a ratio of two builds made side by side.
void BuildAgainstListing(benchmark::State& state) {
    constexpr int kSmall = 20000, kLarge = 100000;
    for (auto _ : state) {
        const kit_test::ScratchSettings settings;  // the drive table of both trees
        Tree small(kSmall, 'E'), large(kLarge, 'F');
        if (!small.Prepare() || !large.Prepare()) {
            state.SkipWithError("cannot prepare the FAT images");
            break;
        }
        // The warm-up: the small tree's peak memory is taken before the large tree is built.
        bool ok = small.Build() && small.CopySystemFilesIn() && small.List();
        const double smallPeak = PeakKiB();
        ok = ok && large.Build() && large.CopySystemFilesIn() && large.List();
        std::vector<double> smallRatios, largeRatios, growth;
        for (int run = 0; run < kRuns && ok; ++run) {
            const double smallBuild = Seconds([&] { return small.Build(); }, ok);
            const double smallList = Seconds([&] { return small.List(); }, ok);
            const double largeBuild = Seconds([&] { return large.Build(); }, ok);
            const double largeList = Seconds([&] { return large.List(); }, ok);
            smallRatios.push_back(smallList > 0 ? smallBuild / smallList : 0);
            largeRatios.push_back(largeList > 0 ? largeBuild / largeList : 0);
            growth.push_back(smallBuild > 0 ? largeBuild / smallBuild : 0);
        }
        if (!ok) {
            state.SkipWithError("a build or a listing failed");
            break;
        }
        g_outcomes[kSmall] = {bench::Median(smallRatios), smallPeak / (kSmall / 1000.0)};
        g_outcomes[kLarge] = {bench::Median(largeRatios), PeakKiB() / (kLarge / 1000.0)};
        g_growth = bench::Median(growth);
        state.counters["ratio_20000"] = g_outcomes[kSmall].ratio;
        state.counters["ratio_100000"] = g_outcomes[kLarge].ratio;
        state.counters["growth"] = g_growth;
    }
}

}  // namespace

BENCHMARK(BuildAgainstListing)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [files, outcome] : g_outcomes) {
        bench::PrintFigure("imgforge_" + std::to_string(files) + "_over_mdir", outcome.ratio, kRatioLimit);
        bench::PrintFigure("imgforge_" + std::to_string(files) + "_peak_rss_kib_per_1000_entries",
                           outcome.peakKiBPer1000, kMemoryLimitKiB);
    }
    if (g_outcomes.size() == 2) bench::PrintFigure("imgforge_growth_20000_to_100000", g_growth, kGrowthLimit);
    return g_outcomes.size() == 2 ? 0 : 1;
}
