// Image builds of 20,000- and 100,000-file layouts whose DVD root lies on a FAT32 image, against
// mtools listing the same tree (mdir -/ -i IMAGE ::), and the large build against the least a build
// must do on the drive: imgforge_fat_walk, which only walks the image's FAT directories and reads
// each file's first cluster. Each side is timed as a user runs it: a fresh process for every build
// (imgforge_build_once, which calls the library's build once), every listing and every walk. After
// one warm-up run of each, each round runs the five sides (build and listing of the small tree,
// build, listing and walk of the large one) again and again in turns, until each has run for
// about kSideSeconds, and takes the mean run of each; each figure is the median of the rounds'
// ratios, the growth too (the large build over the small one of the same round). Peak resident
// memory is that of the build processes alone, per 1,000 layout entries. Every run is checked: a
// build must write its disc map with a record for every file, a listing must show every file of
// the tree, and a walk must find every file of the image.
//
// Both trees have the same shape (directories of 100 one-byte files with long names), so the
// growth measures size alone. The system files that a build writes are copied onto the image after
// the warm-up build, so every lookup of the timed builds finds its file.
//
// Usage: imgforge_bench [rounds]   (default 7; the trees are made in $TMPDIR)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerDirectory = 100;
constexpr int kSmall = 20000;
constexpr int kLarge = 100000;
constexpr double kRatioLimit = 0.7;
constexpr double kWalkLimit = 3;
// The image holds the tree's files, the layout, bi2.bin and the three system files of a build.
constexpr int kOtherFilesOnImage = 5;
constexpr double kGrowthLimit = 5.5;
constexpr double kMemoryLimitKiB = 1024;  // peak resident KiB per 1,000 entries
// Each side's runs of a round take about this long in all: a build of the small tree takes a few
// hundredths of a second, the walk less.
constexpr double kSideSeconds = 1.0;

using Environment = std::vector<std::pair<std::string, std::string>>;

// A program run with the environment, its output thrown away.
bench::Side Program(std::string name, std::vector<std::string> argv, const Environment& environment) {
    bench::Side side = bench::ProgramSide(std::move(name), std::move(argv), environment);
    side.environment.emplace_back("MTOOLS_SKIP_CHECK", "1");
    side.output = "/dev/null";
    return side;
}

// One tree of `files` files in directories of kFilesPerDirectory, its layout on a drive of its
// own and a FAT32 image of it as the drive's raw source.
class Tree {
public:
    Tree(bench::Runner& runner, int files, char letter, const Environment& environment)
        : runner_(runner), files_(files), letter_(letter), environment_(environment), scratch_("imgforge-bench") {}

    void Prepare() {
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
        if (!layout) bench::FailBenchmark("cannot write the layout of " + std::to_string(files_) + " files");
        std::ofstream(mount_ / "bi2.bin") << std::string(8192, '\0');
        std::ofstream(work / "apploader.img") << "bench apploader";
        image_ = (work / "disk.img").string();
        // 512-byte clusters: one a file, and directories of many clusters.
        const std::string kib = std::to_string(64000 + files_ * 2);
        runner_.require(Program("mkfs.fat", {"mkfs.fat", "-C", "-F", "32", "-s", "1", image_, kib}, environment_));
        runner_.require(
            Program("mcopy of the tree",
                    {"mcopy", "-s", "-i", image_, (mount_ / "Games").string(), (mount_ / "bi2.bin").string(), "::/"},
                    environment_));

        platform::SettingsStore store;
        platform::DriveEntry entry;
        entry.letter = letter_;
        entry.mountPoint = mount_.string();
        entry.rawSource = image_;
        entry.backend = platform::VolumeBackend::Image;
        if (!platform::setDriveEntry(store, entry)) bench::FailBenchmark("cannot write the drive table");
        if (!store.writeString(platform::Hive::Machine, "Software\\Varnel\\Pellwin Development Kit Integration",
                               "KvxApploaderPath", (work / "apploader.img").string()))
            bench::FailBenchmark("cannot write the apploader's path");
    }

    // The system files of the last build onto the image, where the disc map looks them up.
    void CopySystemFilesIn() {
        const fs::path bench = mount_ / "Games" / "Bench";
        runner_.require(Program("mcopy of the system files",
                                {"mcopy", "-o", "-i", image_, (bench / "boot.bin").string(),
                                 (bench / "appldr.bin").string(), (bench / "fst.bin").string(), "::/Games/Bench"},
                                environment_));
    }

    // The build, which must write the disc map (removed before it starts) with a record of 20
    // bytes for each file and the four system files.
    bench::Side Build() const {
        const std::string layout = std::string(1, letter_) + ":\\Games\\Bench\\bench.vxq";
        bench::Side build = Program("the build of " + std::to_string(files_) + " files",
                                    {kit_test::besideSelf("imgforge_build_once"), layout}, environment_);
        build.mustMake = (mount_ / "Games_Benfst.bin").string();
        const uintmax_t records = 20ull * (static_cast<uintmax_t>(files_) + 4);
        build.check = [map = build.mustMake, records](const bench::SideRun&) {
            std::error_code error;
            const uintmax_t size = fs::file_size(map, error);
            return !error && size > records
                       ? std::string()
                       : map + " holds " + std::to_string(size) + " bytes, no record for every file";
        };
        return build;
    }

    // The listing, which must show every file of the tree.
    bench::Side List() const {
        bench::Side list =
            Program("mdir of " + std::to_string(files_) + " files", {"mdir", "-/", "-i", image_, "::"}, environment_);
        list.output.clear();
        list.check = [files = files_](const bench::SideRun& run) {
            long shown = 0;
            for (size_t at = run.out.find("asset number "); at != std::string::npos;
                 at = run.out.find("asset number ", at + 1))
                ++shown;
            return shown == files ? std::string()
                                  : "listed " + std::to_string(shown) + " of " + std::to_string(files) + " files";
        };
        return list;
    }

    // The walk of the image's directories, which must find every file on it.
    bench::Side Walk() const {
        bench::Side walk = Program("the FAT walk of " + std::to_string(files_) + " files",
                                   {kit_test::besideSelf("imgforge_fat_walk"), image_}, environment_);
        walk.output.clear();
        walk.check = [files = files_ + kOtherFilesOnImage](const bench::SideRun& run) {
            const std::optional<double> found = run.value("files");
            return found && *found == files ? std::string()
                                            : "found " + (found ? std::to_string(static_cast<long>(*found)) : "no") +
                                                  " of " + std::to_string(files) + " files";
        };
        return walk;
    }

private:
    bench::Runner& runner_;
    int files_;
    char letter_;
    const Environment& environment_;
    kit_test::ScratchDir scratch_;
    fs::path mount_;
    std::string image_;
};

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const kit_test::ScratchSettings settings;  // the drive table of both trees
    const Environment environment{settings.environment()};
    bench::Runner runner;
    Tree small(runner, kSmall, 'E', environment), large(runner, kLarge, 'F', environment);
    small.Prepare();
    large.Prepare();
    // The warm-up, whose times tell how many runs fill a round's time on each side.
    const bench::Side smallBuild = small.Build(), smallList = small.List();
    const bench::Side largeBuild = large.Build(), largeList = large.List(), largeWalk = large.Walk();
    const double smallBuildOnce = runner.require(smallBuild).seconds;
    small.CopySystemFilesIn();
    const double smallListOnce = runner.require(smallList).seconds;
    const double largeBuildOnce = runner.require(largeBuild).seconds;
    large.CopySystemFilesIn();
    const double largeListOnce = runner.require(largeList).seconds;
    const double largeWalkOnce = runner.require(largeWalk).seconds;
    const std::vector<bench::Runner::Repeats> sides = {{&smallBuild, bench::RunsFor(kSideSeconds, smallBuildOnce)},
                                                       {&smallList, bench::RunsFor(kSideSeconds, smallListOnce)},
                                                       {&largeBuild, bench::RunsFor(kSideSeconds, largeBuildOnce)},
                                                       {&largeList, bench::RunsFor(kSideSeconds, largeListOnce)},
                                                       {&largeWalk, bench::RunsFor(kSideSeconds, largeWalkOnce)}};
    std::printf("runs a round: build %d / mdir %d (20000), build %d / mdir %d / walk %d (100000)\n", sides[0].runs,
                sides[1].runs, sides[2].runs, sides[3].runs, sides[4].runs);
    bench::Rounds smallRatios, largeRatios, growth, overWalk;
    long smallPeak = 0, largePeak = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::optional<bench::SideRun>> mean = runner.runInTurns(sides);
        const std::optional<double> smallBuilt = bench::SecondsOf(mean[0]), smallListed = bench::SecondsOf(mean[1]);
        const std::optional<double> largeBuilt = bench::SecondsOf(mean[2]), largeListed = bench::SecondsOf(mean[3]);
        const std::optional<double> largeWalked = bench::SecondsOf(mean[4]);
        smallRatios.addRatio(smallBuilt, smallListed);
        largeRatios.addRatio(largeBuilt, largeListed);
        overWalk.addRatio(largeBuilt, largeWalked);
        growth.addRatio(largeBuilt, smallBuilt);
        if (mean[0]) smallPeak = std::max(smallPeak, mean[0]->peakKiB);
        if (mean[2]) largePeak = std::max(largePeak, mean[2]->peakKiB);
        std::printf("round %d: build %s / mdir %s (20000), build %s / mdir %s / walk %s (100000), means\n", round + 1,
                    bench::Shown(smallBuilt).c_str(), bench::Shown(smallListed).c_str(),
                    bench::Shown(largeBuilt).c_str(), bench::Shown(largeListed).c_str(),
                    bench::Shown(largeWalked).c_str());
    }
    const auto perThousand = [&](long peakKiB, int entries) {
        return growth.median() ? std::optional<double>(static_cast<double>(peakKiB) / (entries / 1000.0))
                               : std::nullopt;
    };
    runner.figure("imgforge_20000_over_mdir", smallRatios.median(), kRatioLimit);
    runner.figure("imgforge_100000_over_mdir", largeRatios.median(), kRatioLimit);
    runner.figure("imgforge_100000_over_fat_walk", overWalk.median(), kWalkLimit);
    runner.figure("imgforge_growth_20000_to_100000", growth.median(), kGrowthLimit);
    runner.figure("imgforge_20000_peak_rss_kib_per_1000_entries", perThousand(smallPeak, kSmall), kMemoryLimitKiB);
    runner.figure("imgforge_100000_peak_rss_kib_per_1000_entries", perThousand(largePeak, kLarge), kMemoryLimitKiB);
    return runner.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
