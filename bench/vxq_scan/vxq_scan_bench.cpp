// The layout library and the console editor on a generated DVD root, each against
// `find ROOT -printf '%P,%s\n'` on the same tree: scan and save, load (and its growth from half the
// tree), `Flayd -new` end to end and `Flayd -change` of one parameter. The sides run alternately,
// each round once, and the median of the rounds' ratios is the figure; peak resident memory per
// 1,000 entries comes last.
//
// Usage: vxq_scan_bench [files [rounds]]   (default 100000 and 5; the trees are made in $TMPDIR)

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/layout_bench.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double TimeScanAndSave(const fs::path& root, const fs::path& layout) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    d->SetDvdRoot(root.c_str());
    const auto start = std::chrono::steady_clock::now();
    const bool ok =
        d->ReplaceUserFiles(nullptr, nullptr, nullptr) && d->Save(layout.c_str(), nullptr, nullptr, nullptr);
    const double seconds = bench::SecondsSince(start);
    if (!ok) std::fprintf(stderr, "scan or save failed\n");
    DestroyVXQ(d);
    return seconds;
}

double TimeLoad(const fs::path& layout, int* entries) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    const auto start = std::chrono::steady_clock::now();
    if (!d->Load(layout.c_str(), true, nullptr, nullptr, nullptr)) std::fprintf(stderr, "load failed\n");
    const double seconds = bench::SecondsSince(start);
    *entries = d->GetUserFileCount();
    DestroyVXQ(d);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const kit_test::ScratchDir scratch("vxq-bench");
    const fs::path work = scratch.path();
    const kit_test::ScratchSettings settings(scratch.file("reg"));
    const std::string flayd = kit_test::besideSelf("Flayd");
    const std::vector<std::pair<std::string, std::string>> environment = {settings.environment(),
                                                                          {"TMPDIR", work.string()}};

    const fs::path big = work / "root-full";
    const fs::path half = work / "root-half";
    bench::MakeTree(big, files);
    bench::MakeTree(half, files / 2);
    const std::vector<std::string> find = {"find", big.string(), "-printf", "%P,%s\\n"};
    const fs::path findOut = work / "find.txt";

    // Warm the directory caches and both sides once.
    bench::TimeRun(find, findOut.string());
    TimeScanAndSave(big, work / "full.vxq");
    TimeScanAndSave(half, work / "half.vxq");
    bench::TimeRun({flayd, "-nologo", "-new", (work / "new.vxq").string(), "-dr=" + big.string()}, "", environment);

    std::vector<double> scanRatio, loadRatio, growth, newRatio, changeRatio;
    int fullEntries = 0, halfEntries = 0;
    long libraryPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        const double findScan = bench::TimeRun(find, findOut.string());
        const double scan = TimeScanAndSave(big, work / "full.vxq");
        const double findLoad = bench::TimeRun(find, findOut.string());
        const double loadFull = TimeLoad(work / "full.vxq", &fullEntries);
        const double loadHalf = TimeLoad(work / "half.vxq", &halfEntries);
        libraryPeak = bench::PeakResidentKiB(false);
        const double findNew = bench::TimeRun(find, findOut.string());
        const double made = bench::TimeRun(
            {flayd, "-nologo", "-new", (work / "new.vxq").string(), "-dr=" + big.string()}, "", environment);
        const double findChange = bench::TimeRun(find, findOut.string());
        const double changed = bench::TimeRun(
            {flayd, "-nologo", "-change", (work / "new.vxq").string(), "-gn=Changed Name"}, "", environment);
        std::printf(
            "round %d: find %.3f s; scan+save %.3f s; load %.3f s (%d entries), %.3f s (%d entries); "
            "Flayd -new %.3f s; Flayd -change %.3f s\n",
            round + 1, findScan, scan, loadFull, fullEntries, loadHalf, halfEntries, made, changed);
        scanRatio.push_back(scan / findScan);
        loadRatio.push_back(loadFull / findLoad);
        growth.push_back(loadFull / loadHalf);
        newRatio.push_back(made / findNew);
        changeRatio.push_back(changed / findChange);
    }
    const double perThousand = fullEntries > 0 ? 1000.0 / fullEntries : 0;
    bench::PrintFigure("vxq_scan_save_vs_find", bench::Median(scanRatio), "<=", 1.0);
    bench::PrintFigure("vxq_load_vs_find", bench::Median(loadRatio), "<=", 1.2);
    bench::PrintFigure("vxq_load_growth_half_to_full", bench::Median(growth), "<=", 2.1);
    bench::PrintFigure("flayd_new_vs_find", bench::Median(newRatio), "<=", 1.5);
    bench::PrintFigure("flayd_change_vs_find", bench::Median(changeRatio), "<=", 2.0);
    // Memory: the library's scan, save and loads in this process, and the console editor's runs.
    bench::PrintFigure("vxq_peak_rss_kib_per_1000_entries", static_cast<double>(libraryPeak) * perThousand, "<=", 1024);
    bench::PrintFigure("flayd_peak_rss_kib_per_1000_entries",
                       static_cast<double>(bench::PeakResidentKiB(true)) * perThousand, "<=", 1024);
    return 0;
}
