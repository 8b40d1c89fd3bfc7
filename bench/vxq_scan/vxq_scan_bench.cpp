// The layout library and the console editor on a generated DVD root, each against
// `find ROOT -printf '%P,%s\n'` on the same tree: scan and save, load (and its growth from half the
// tree; the library's runs each in a process of its own), `Flayd -new` end to end and
// `Flayd -change` of one parameter. The sides run alternately, each round once, and the median of
// the rounds' ratios is the figure; peak resident memory per 1,000 entries comes last.
//
// Usage: vxq_scan_bench [files [rounds]]   (default 100000 and 5; the trees are made in $TMPDIR)

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/layout_bench.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one library run measured in a child process of its own.
struct ChildRun {
    double seconds = -1;
    long peakKiB = 0;
    int entries = 0;
};

// Runs work (which times itself and counts the entries) in a forked child, so that every run
// starts from the same heap, however the runs are ordered.
template <typename Work>
ChildRun InChild(const Work& work) {
    int fds[2];
    if (::pipe(fds) != 0) return ChildRun{};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ChildRun run;
        run.seconds = work(&run.entries);
        run.peakKiB = bench::PeakResidentKiB(false);
        const ssize_t written = ::write(fds[1], &run, sizeof run);
        ::_exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    ::close(fds[1]);
    ChildRun run;
    if (pid > 0 && ::read(fds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = ChildRun{};
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return run;
}

ChildRun ScanAndSave(const fs::path& root, const fs::path& layout) {
    return InChild([&](int* entries) {
        DvdFileLayoutDescriptor* d = CreateVXQ();
        d->SetDvdRoot(root.c_str());
        const auto start = std::chrono::steady_clock::now();
        const bool ok =
            d->ReplaceUserFiles(nullptr, nullptr, nullptr) && d->Save(layout.c_str(), nullptr, nullptr, nullptr);
        const double seconds = bench::SecondsSince(start);
        *entries = d->GetUserFileCount();
        DestroyVXQ(d);
        return ok ? seconds : -1.0;
    });
}

ChildRun Load(const fs::path& layout) {
    return InChild([&](int* entries) {
        DvdFileLayoutDescriptor* d = CreateVXQ();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = d->Load(layout.c_str(), true, nullptr, nullptr, nullptr);
        const double seconds = bench::SecondsSince(start);
        *entries = d->GetUserFileCount();
        DestroyVXQ(d);
        return ok ? seconds : -1.0;
    });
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

    // Warm the directory caches and both sides once. The console editor runs first, while this
    // process is small: a child started by posix_spawn counts its parent's memory until its exec.
    bench::TimeRun(find, findOut.string());
    bench::TimeRun({flayd, "-nologo", "-new", (work / "new.vxq").string(), "-dr=" + big.string()}, "", environment);
    bench::TimeRun({flayd, "-nologo", "-change", (work / "new.vxq").string(), "-gn=Changed Name"}, "", environment);
    const long flaydPeak = bench::PeakResidentKiB(true);
    ScanAndSave(big, work / "full.vxq");
    ScanAndSave(half, work / "half.vxq");

    std::vector<double> scanRatio, loadRatio, growth, newRatio, changeRatio;
    int fullEntries = 0, halfEntries = 0;
    long libraryPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        const double findScan = bench::TimeRun(find, findOut.string());
        const ChildRun scan = ScanAndSave(big, work / "full.vxq");
        const double findLoad = bench::TimeRun(find, findOut.string());
        // The two loads of the growth in turns first, so that neither always follows the save.
        ChildRun loadFull, loadHalf;
        if (round % 2 == 0) {
            loadFull = Load(work / "full.vxq");
            loadHalf = Load(work / "half.vxq");
        } else {
            loadHalf = Load(work / "half.vxq");
            loadFull = Load(work / "full.vxq");
        }
        fullEntries = loadFull.entries;
        halfEntries = loadHalf.entries;
        libraryPeak = std::max({libraryPeak, scan.peakKiB, loadFull.peakKiB});
        const double findNew = bench::TimeRun(find, findOut.string());
        const double made = bench::TimeRun(
            {flayd, "-nologo", "-new", (work / "new.vxq").string(), "-dr=" + big.string()}, "", environment);
        const double findChange = bench::TimeRun(find, findOut.string());
        const double changed = bench::TimeRun(
            {flayd, "-nologo", "-change", (work / "new.vxq").string(), "-gn=Changed Name"}, "", environment);
        std::printf(
            "round %d: find %.3f s; scan+save %.3f s; load %.3f s (%d entries), %.3f s (%d entries); "
            "Flayd -new %.3f s; Flayd -change %.3f s\n",
            round + 1, findScan, scan.seconds, loadFull.seconds, fullEntries, loadHalf.seconds, halfEntries, made,
            changed);
        scanRatio.push_back(scan.seconds / findScan);
        loadRatio.push_back(loadFull.seconds / findLoad);
        growth.push_back(loadFull.seconds / loadHalf.seconds);
        newRatio.push_back(made / findNew);
        changeRatio.push_back(changed / findChange);
    }
    const double perThousand = fullEntries > 0 ? 1000.0 / fullEntries : 0;
    bench::PrintFigure("vxq_scan_save_vs_find", bench::Median(scanRatio), 1.0);
    bench::PrintFigure("vxq_load_vs_find", bench::Median(loadRatio), 1.2);
    bench::PrintFigure("vxq_load_growth_half_to_full", bench::Median(growth), 2.1);
    bench::PrintFigure("flayd_new_vs_find", bench::Median(newRatio), 1.5);
    bench::PrintFigure("flayd_change_vs_find", bench::Median(changeRatio), 2.0);
    // Memory: the library's scan and save and its load, and the console editor's runs.
    bench::PrintFigure("vxq_peak_rss_kib_per_1000_entries", static_cast<double>(libraryPeak) * perThousand, 1024);
    bench::PrintFigure("flayd_peak_rss_kib_per_1000_entries", static_cast<double>(flaydPeak) * perThousand, 1024);
    return 0;
}
