// The layout library and the console editor on a generated DVD root, each against
// `find ROOT -printf '%P,%s\n'` on the same tree: scan and save, load (and its growth from half the
// tree), `Flayd -new` end to end and `Flayd -change` of one parameter. Every side runs in a fresh
// process (the library's in one of this program's own, which times the library call alone); the
// sides run alternately, each round once, and the median of the rounds' ratios is the figure (the
// growth's loads are each done again and again in their process after one untimed, and timed over
// them all). Peak resident memory per 1,000 entries comes last.
//
// Usage: vxq_scan_bench [files [rounds]]   (default 100000 and 5; the trees are made in $TMPDIR)

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/self_side.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The growth's loads are timed one after the other until they have taken this long in all.
constexpr double kLoadsSeconds = 1.0;

// The entries of the description and those of them that name files.
struct Counted {
    int entries = 0;
    int files = 0;
};

Counted CountEntries(DvdFileLayoutDescriptor* d) {
    Counted counted;
    counted.entries = d->GetUserFileCount();
    for (int i = 0; i < counted.entries; ++i) {
        const char* path = nullptr;
        d->GetUserFile(i, &path, nullptr, nullptr, nullptr, nullptr);
        const std::string_view name = path ? path : "";
        counted.files += !name.empty() && name.back() != '.';
    }
    return counted;
}

// The library's side, in this process started anew: `scan ROOT LAYOUT` (scan the root and save the
// layout), `load LAYOUT` (one load), or `loads LAYOUT` for the growth: one load first, untimed (the
// first load of a process also pays for its start: the memory it is the first to touch, the heap's
// growth, the listing threads' stacks), then loads one after the other, each into a new
// description, until they have taken kLoadsSeconds. Prints the seconds of the library call (of one
// load, on the average), the entries, those that name files (each load must find the same) and the
// peak resident memory.
int LibrarySide(const std::vector<std::string>& args) {
    const bool scan = args.size() == 3 && args[0] == "scan";
    const bool load = args.size() == 2 && (args[0] == "load" || args[0] == "loads");
    if (!scan && !load) {
        std::fprintf(stderr, "usage: --side scan ROOT LAYOUT | --side load LAYOUT | --side loads LAYOUT\n");
        return 2;
    }
    const bool repeated = args[0] == "loads";
    double seconds = 0;
    int timed = 0;
    std::optional<Counted> first;
    bool ok = true;
    for (int run = 0; ok && (run == 0 || (repeated && (timed == 0 || seconds < kLoadsSeconds))); ++run) {
        DvdFileLayoutDescriptor* d = CreateVXQ();
        const auto start = std::chrono::steady_clock::now();
        if (scan) {
            d->SetDvdRoot(args[1].c_str());
            ok = d->ReplaceUserFiles(nullptr, nullptr, nullptr) && d->Save(args[2].c_str(), nullptr, nullptr, nullptr);
        } else {
            ok = d->Load(args[1].c_str(), true, nullptr, nullptr, nullptr);
        }
        const double took = bench::SecondsSince(start);
        if (!repeated || run > 0) {
            seconds += took;
            ++timed;
        }
        const Counted counted = CountEntries(d);
        DestroyVXQ(d);
        if (!first) first = counted;
        if (counted.entries != first->entries || counted.files != first->files) {
            std::fprintf(stderr, "load %d found %d entries, %d files; the first %d, %d\n", run + 1, counted.entries,
                         counted.files, first->entries, first->files);
            ok = false;
        }
    }
    if (!ok || first->entries <= 1) {
        std::fprintf(stderr, "the library's %s failed (%d entries)\n", args[0].c_str(), first ? first->entries : 0);
        return 1;
    }
    bench::PrintValue("seconds", seconds / timed);
    bench::PrintValue("loads", timed);
    bench::PrintValue("entries", first->entries);
    bench::PrintValue("files", first->files);
    bench::PrintValue("peak_kib", static_cast<double>(bench::PeakResidentKiB(false)));
    return 0;
}

// "" when a library side's run found the tree's files, else what is wrong.
std::string FoundFiles(const bench::SideRun& run, int files) {
    const std::optional<double> found = run.value("files");
    if (found && *found == files) return "";
    return "found " + (found ? std::to_string(static_cast<long>(*found)) : std::string("no")) + " of " +
           std::to_string(files) + " files";
}

// The timed loads of a growth side's run; 0 for a run that failed.
int LoadsOf(const std::optional<bench::SideRun>& run) {
    return run ? static_cast<int>(run->value("loads").value_or(0)) : 0;
}

// "" when the layout lists the tree's files, else what is wrong.
std::string ListsFiles(const fs::path& layout, int files) {
    const long listed = bench::LayoutFileCount(kit_test::readFile(layout));
    if (listed == files) return "";
    return layout.string() + " lists " + std::to_string(listed) + " of " + std::to_string(files) + " files";
}

// "" when the layout holds the line, else what is wrong.
std::string LayoutHolds(const fs::path& layout, const std::string& line) {
    const std::string text = kit_test::readFile(layout);
    return text.find(line + "\r\n") != std::string::npos ? "" : layout.string() + " holds no " + line;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) return LibrarySide(*side);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const kit_test::ScratchDir scratch("vxq-bench");
    const fs::path work = scratch.path();
    const kit_test::ScratchSettings settings(scratch.file("reg"));
    const std::string flayd = kit_test::besideSelf("Flayd");
    const bench::Environment environment = {settings.environment(), {"TMPDIR", work.string()}};

    const fs::path big = work / "root-full";
    const fs::path half = work / "root-half";
    bench::MakeTree(big, files);
    bench::MakeTree(half, files / 2);
    const fs::path full = work / "full.vxq", halfLayout = work / "half.vxq", made = work / "new.vxq";

    // Every run is checked: find lists the whole tree, the library's scans, loads and Flayd -new
    // find every file of it.
    bench::Runner runner;
    bench::Side find = bench::ProgramSide("find", {"find", big.string(), "-printf", "%P,%s\\n"});
    find.output = find.mustMake = (work / "find.txt").string();
    find.check = [listing = find.output, lines = bench::TreeListingLines(files)](const bench::SideRun&) {
        const long listed = bench::FileLines(listing);
        return listed == lines ? std::string()
                               : "listed " + std::to_string(listed) + " of " + std::to_string(lines) + " lines";
    };
    const auto findsFiles = [](int count) {
        return [count](const bench::SideRun& run) { return FoundFiles(run, count); };
    };
    bench::Side scan = bench::SelfSide("the library's scan and save", {"scan", big.string(), full.string()});
    scan.mustMake = full.string();
    scan.check = findsFiles(files);
    bench::Side scanHalf =
        bench::SelfSide("the library's scan and save of half the tree", {"scan", half.string(), halfLayout.string()});
    scanHalf.mustMake = halfLayout.string();
    scanHalf.check = findsFiles(files / 2);
    bench::Side loadFull = bench::SelfSide("the library's load", {"load", full.string()});
    loadFull.check = findsFiles(files);
    // The growth's two loads are each done again and again in their process, after one untimed,
    // so that each side is timed over a few tenths of a second of loads alike.
    bench::Side loadFullTimes = bench::SelfSide("the library's loads", {"loads", full.string()});
    loadFullTimes.check = findsFiles(files);
    bench::Side loadHalf = bench::SelfSide("the library's loads of half the tree", {"loads", halfLayout.string()});
    loadHalf.check = findsFiles(files / 2);
    bench::Side flaydNew =
        bench::ProgramSide("Flayd -new", {flayd, "-nologo", "-new", made.string(), "-dr=" + big.string()}, environment);
    flaydNew.mustMake = made.string();
    flaydNew.check = [&made, files](const bench::SideRun&) { return ListsFiles(made, files); };
    // Each round gives the game another name, so that a run that changed nothing shows.
    const auto flaydChange = [&](int round) {
        const std::string name = "Changed Name " + std::to_string(round);
        bench::Side change = bench::ProgramSide(
            "Flayd -change", {flayd, "-nologo", "-change", made.string(), "-gn=" + name}, environment);
        change.check = [&made, name](const bench::SideRun&) { return LayoutHolds(made, "GameName=" + name); };
        return change;
    };

    // Warm the directory caches and every side once. The console editor runs first, while this
    // process is small: a child started by posix_spawn counts its parent's memory until its exec.
    runner.run(find);
    const bool flaydRan = runner.run(flaydNew) && runner.run(flaydChange(0));
    const long flaydPeak = bench::PeakResidentKiB(true);
    runner.run(scan);
    runner.run(scanHalf);

    bench::Rounds scanRatio, loadRatio, growth, newRatio, changeRatio;
    std::optional<double> fullEntries;
    double libraryPeak = 0;
    bool libraryRan = true;
    const auto peakOf = [&](const std::optional<bench::SideRun>& run) {
        if (!run) {
            libraryRan = false;
            return;
        }
        libraryPeak = std::max(libraryPeak, run->value("peak_kib").value_or(0));
    };
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<double> findScan = runner.seconds(find);
        const std::optional<bench::SideRun> scanned = runner.run(scan);
        const std::optional<double> findLoad = runner.seconds(find);
        const std::optional<bench::SideRun> loadedFull = runner.run(loadFull);
        // The two loads of the growth in turns, so that neither always follows the other.
        std::optional<bench::SideRun> loadedFullTimes, loadedHalf;
        if (round % 2 == 1) {
            loadedFullTimes = runner.run(loadFullTimes);
            loadedHalf = runner.run(loadHalf);
        } else {
            loadedHalf = runner.run(loadHalf);
            loadedFullTimes = runner.run(loadFullTimes);
        }
        peakOf(scanned);
        peakOf(loadedFull);
        if (loadedFull) fullEntries = loadedFull->value("entries");
        const std::optional<double> findNew = runner.seconds(find);
        const std::optional<double> madeNew = runner.seconds(flaydNew);
        const std::optional<double> findChange = runner.seconds(find);
        const std::optional<double> changed = runner.seconds(flaydChange(round));
        std::printf(
            "round %d: find %s; scan+save %s; load %s (of %d: %s), half %s (of %d); Flayd -new %s; Flayd -change %s\n",
            round, bench::Shown(findScan).c_str(), bench::Shown(bench::SecondsOf(scanned)).c_str(),
            bench::Shown(bench::SecondsOf(loadedFull)).c_str(), LoadsOf(loadedFullTimes),
            bench::Shown(bench::SecondsOf(loadedFullTimes)).c_str(), bench::Shown(bench::SecondsOf(loadedHalf)).c_str(),
            LoadsOf(loadedHalf), bench::Shown(madeNew).c_str(), bench::Shown(changed).c_str());
        scanRatio.addRatio(bench::SecondsOf(scanned), findScan);
        loadRatio.addRatio(bench::SecondsOf(loadedFull), findLoad);
        growth.addRatio(bench::SecondsOf(loadedFullTimes), bench::SecondsOf(loadedHalf));
        newRatio.addRatio(madeNew, findNew);
        changeRatio.addRatio(changed, findChange);
    }
    runner.figure("vxq_scan_save_vs_find", scanRatio.median(), 1.0);
    runner.figure("vxq_load_vs_find", loadRatio.median(), 1.2);
    runner.figure("vxq_load_growth_half_to_full", growth.median(), 2.1);
    runner.figure("flayd_new_vs_find", newRatio.median(), 1.5);
    runner.figure("flayd_change_vs_find", changeRatio.median(), 2.0);
    // Memory: the library's scan and save and its load, and the console editor's runs.
    const auto perThousand = [&](double kib, bool ran) -> std::optional<double> {
        if (!ran || !fullEntries || *fullEntries <= 0) return std::nullopt;
        return kib * 1000.0 / *fullEntries;
    };
    runner.figure("vxq_peak_rss_kib_per_1000_entries", perThousand(libraryPeak, libraryRan), 1024);
    runner.figure("flayd_peak_rss_kib_per_1000_entries", perThousand(static_cast<double>(flaydPeak), flaydRan), 1024);
    return runner.exitCode();
}
