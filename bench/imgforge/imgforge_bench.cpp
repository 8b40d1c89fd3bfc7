// Image builds of 20,000- and 100,000-file layouts whose DVD root lies on a FAT32 image, against
// mtools listing the same tree (mdir -/ -i IMAGE ::). For each size the two sides run alternately,
// kRuns times after one warm-up run each, and the median of the per-run ratios is the figure; the
// growth figure is the median build time of the large tree over that of the small one. Peak
// resident memory (getrusage) is given per 1,000 layout entries after each size's runs.
//
// Both trees have the same shape (directories of 100 one-byte files with long names), so the
// growth measures size alone. The system files that a build writes are copied onto the image
// after the warm-up build, so every lookup of the timed builds finds its file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imagebuild/Imgforge/build_steps.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "platform/drives/drive_table.h"
#include "platform/module/string_table.h"
#include "platform/process/process.h"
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
    double buildSeconds = 0;  // median of the timed builds
    double ratio = 0;         // median of build / mdir over the runs
    double peakKiBPer1000 = 0;
    bool ok = false;
};
std::map<int, Outcome> g_outcomes;  // by file count

int g_devnull = -1;

bool Run(const std::vector<std::string>& argv) {
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {{"MTOOLS_SKIP_CHECK", "1"}};
    options.stdoutFd = g_devnull;
    options.stderrFd = g_devnull;
    auto process = platform::Process::start(argv, options);
    return process && process->wait().success();
}

// One tree of `files` files in directories of kFilesPerDirectory, its layout on drive E: and a
// FAT32 image of it as the drive's raw source.
class Tree {
public:
    explicit Tree(int files) : files_(files), scratch_("imgforge-bench") {}

    bool Prepare() {
        const fs::path work = scratch_.path();
        mount_ = work / "mnt";
        const fs::path bench = mount_ / "Games" / "Bench";
        const fs::path root = bench / "root";
        fs::create_directories(root);
        std::ofstream layout((bench / "bench.vxq").string(), std::ios::binary);
        layout << "[General]\r\nDvdRoot=E:\\Games\\Bench\\root\r\nPlacement=beg\r\n[BB2]\r\nFstStart=0x20440\r\n"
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

        settings_.emplace((work / "registry").string());
        platform::SettingsStore store;
        platform::DriveEntry entry;
        entry.letter = 'E';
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
        return imagebuild::BuildImage(
                   "E:\\Games\\Bench\\bench.vxq", [] { return &platform::ownStringTable(); }, false) ==
               ImgforgeResult::Ok;
    }

    bool List() const { return Run({"mdir", "-/", "-i", image_, "::"}); }

private:
    int files_;
    kit_test::ScratchDir scratch_;
    std::optional<kit_test::ScratchSettings> settings_;
    fs::path mount_;
    std::string image_;
};

template <typename F>
double Seconds(F&& step, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = step() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double PeakKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);  // KiB on Linux
}

void BuildAgainstListing(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Outcome outcome;
        Tree tree(files);
        if (!tree.Prepare()) {
            state.SkipWithError("cannot prepare the FAT image");
            break;
        }
        bool ok = tree.Build() && tree.CopySystemFilesIn() && tree.List();
        std::vector<double> builds, ratios;
        for (int run = 0; run < kRuns && ok; ++run) {
            const double build = Seconds([&] { return tree.Build(); }, ok);
            const double listing = Seconds([&] { return tree.List(); }, ok);
            builds.push_back(build);
            ratios.push_back(listing > 0 ? build / listing : 0);
        }
        if (!ok) {
            state.SkipWithError("a build or a listing failed");
            break;
        }
        outcome.buildSeconds = Median(builds);
        outcome.ratio = Median(ratios);
        outcome.peakKiBPer1000 = PeakKiB() / (files / 1000.0);
        outcome.ok = true;
        state.counters["build_ms"] = outcome.buildSeconds * 1000;
        state.counters["ratio"] = outcome.ratio;
        g_outcomes[files] = outcome;
    }
}

void Figure(const std::string& name, double value, double limit) {
    std::printf("figure: %s = %.2f (target <= %.2f)\n", name.c_str(), value, limit);
}

}  // namespace

BENCHMARK(BuildAgainstListing)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [files, outcome] : g_outcomes) {
        if (!outcome.ok) continue;
        Figure("imgforge_" + std::to_string(files) + "_over_mdir", outcome.ratio, kRatioLimit);
        Figure("imgforge_" + std::to_string(files) + "_peak_rss_kib_per_1000_entries", outcome.peakKiBPer1000,
               kMemoryLimitKiB);
    }
    const auto small = g_outcomes.find(20000), large = g_outcomes.find(100000);
    if (small != g_outcomes.end() && large != g_outcomes.end() && small->second.buildSeconds > 0)
        Figure("imgforge_growth_20000_to_100000", large->second.buildSeconds / small->second.buildSeconds,
               kGrowthLimit);
    ::close(g_devnull);
    return g_outcomes.size() == 2 ? 0 : 1;
}
