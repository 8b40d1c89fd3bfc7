// Removing every other entry of a layout's user-file list, from the highest index down, as the
// editor removes a selection (RemoveUserFileAt) and cuts one (CutUserFile), at 100,000 and
// 1,000,000 entries. Each removal runs in a fresh process of this program that loads the layout and
// times the loop alone, again and again until the loops have taken a tenth of a second (between two
// loops, untimed, the cut entries are pasted back and the removed ones loaded anew); a size's time
// is that of one loop on the average. The rounds alternate the two sizes, and each figure is the
// median of the rounds' growth from the small list to the large one (linear work grows about 10
// times).
//
// Usage: layout_removal_bench [rounds]   (default 5; the DVD roots are made in $TMPDIR)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"
#include "bench/support/self_side.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmall = 100000;
constexpr int kLarge = 1000000;
constexpr int kPerDirectory = 1000;
constexpr double kGrowthLimit = 12;

// A DVD root of `files` empty files and the layout that lists them (the root first, so that the
// load takes the whole tree in one scan).
fs::path MakeLayout(const fs::path& work, int files) {
    const fs::path root = work / ("root" + std::to_string(files));
    fs::path layout = work / ("layout" + std::to_string(files) + ".vxq");
    std::ofstream out(layout, std::ios::binary);
    out << "[General]\r\nFileRevision=0x1\r\nDvdRoot=" << root.string() << "\r\n\r\n[UserFiles]\r\n.,0,0,0\r\n";
    for (int i = 0; i < files; ++i) {
        const std::string dir = "d" + std::to_string(i / kPerDirectory);
        if (i % kPerDirectory == 0) {
            fs::create_directories(root / dir);
            out << dir << "\\.,0,0,0\r\n";
        }
        const std::string name = "file" + std::to_string(i) + ".bin";
        const int fd = ::open((root / dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) bench::FailBenchmark("cannot make " + (root / dir / name).string());
        ::close(fd);
        out << dir << "\\" << name << ",0,0,0\r\n";
    }
    out.close();
    if (!out) bench::FailBenchmark("cannot write " + layout.string());
    return layout;
}

// The loops are timed over at least this long in all.
constexpr double kLoopSeconds = 0.1;
constexpr int kMostLoops = 1000;

// In the measuring process: loads the layout, removes every other entry from the highest index
// down, and prints the seconds of one loop, on the average of those done.
int Measure(const std::string& how, const char* layout) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    if (!d->Load(layout, true, nullptr, nullptr, nullptr)) return 1;
    const int count = d->GetUserFileCount();
    const bool cut = how == "cut";
    double seconds = 0;
    int loops = 0;
    bool ok = true;
    do {
        // The next loop removes from a list of the same length: the cut entries pasted back, or
        // the list loaded anew.
        if (loops > 0 && cut) {
            ok = d->PasteCutBuffer(0, true) && d->GetUserFileCount() == count && ok;
            d->ClearCutBuffer();
        } else if (loops > 0) {
            DestroyVXQ(d);
            d = CreateVXQ();
            ok = d->Load(layout, true, nullptr, nullptr, nullptr) && d->GetUserFileCount() == count && ok;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = count - 1; i >= 0; i -= 2) ok = (cut ? d->CutUserFile(i) : d->RemoveUserFileAt(i)) && ok;
        seconds += bench::SecondsSince(start);
        ++loops;
        ok = ok && d->GetUserFileCount() == count / 2;
    } while (ok && seconds < kLoopSeconds && loops < kMostLoops);
    DestroyVXQ(d);
    if (!ok) return 1;
    bench::PrintValue("seconds", seconds / loops);
    bench::PrintValue("loops", loops);
    return 0;
}

// The removal in a fresh process of this program, as it times it.
std::optional<double> TimedRemoval(bench::Runner& runner, const std::string& how, const fs::path& layout,
                                   const std::vector<std::pair<std::string, std::string>>& environment) {
    bench::Side side = bench::SelfSide(how + " of " + layout.filename().string(), {how, layout.string()});
    side.environment = environment;
    return runner.seconds(side);
}

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv))
        return side->size() == 2 ? Measure((*side)[0], (*side)[1].c_str()) : 2;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const kit_test::ScratchDir scratch("layout-removal-bench");
    const kit_test::ScratchSettings settings;
    const std::vector<std::pair<std::string, std::string>> environment{settings.environment()};
    const fs::path work = scratch.path();
    const fs::path small = MakeLayout(work, kSmall);
    const fs::path large = MakeLayout(work, kLarge);
    bench::Runner runner;
    for (const char* how : {"remove", "cut"}) {
        bench::Rounds growth;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<double> smallSeconds = TimedRemoval(runner, how, small, environment);
            const std::optional<double> largeSeconds = TimedRemoval(runner, how, large, environment);
            growth.addRatio(largeSeconds, smallSeconds);
            std::printf("%s, round %d: %s at %d entries, %s at %d\n", how, round + 1,
                        bench::Shown(smallSeconds).c_str(), kSmall, bench::Shown(largeSeconds).c_str(), kLarge);
        }
        runner.figure(std::string(how) + "_every_other_entry_growth_100000_to_1000000", growth.median(), kGrowthLimit);
    }
    return runner.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
