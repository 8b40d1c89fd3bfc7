// `Flayd -verify` of the layout of a generated DVD root of 100,000 files, against
// `find ROOT -printf '%P,%s\n'` on the same tree and against the least a verify must do
// (flayd_verify_stat_floor, which only reads the layout and stats every listed path), each side a
// fresh process as a user runs it. The layout is verified twice a round: once with its DVD root as
// a native path and once with the same root in drive form (E:\root, the drive mapped to the tree's
// parent). The sides alternate, each round once; each figure is the median of the rounds' ratios.
// Every run is checked: a verify must report its "Verifying ..." line and no error, find must list
// the whole tree and the floor must find every listed path.
//
// Usage: flayd_verify_bench [files [rounds]]   (default 100000 and 7; the tree is made in $TMPDIR)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/layout_bench.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLimit = 1.2;
constexpr double kFloorLimit = 1.3;

// The layout with its DvdRoot line replaced.
void WriteWithRoot(const fs::path& from, const fs::path& to, const std::string& root) {
    std::string text = kit_test::readFile(from);
    const std::size_t at = text.find("DvdRoot=");
    if (at == std::string::npos) bench::FailBenchmark("the layout made by Flayd -new has no DvdRoot line");
    const std::size_t end = text.find_first_of("\r\n", at);
    text.replace(at, end - at, "DvdRoot=" + root);
    kit_test::writeFile(to, text);
}

// The benchmark; a failure that leaves nothing to measure abandons it (bench::Abandoned).
int Main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const kit_test::ScratchDir scratch("flayd-verify-bench");
    const kit_test::ScratchSettings settings;
    const std::vector<std::pair<std::string, std::string>> environment{settings.environment()};
    const fs::path work = scratch.path();
    const fs::path root = work / "root";
    bench::MakeTree(root, files);
    // The game's program of a new layout's header, so that the layout verifies without an error.
    std::ofstream(root / "gameapp.bxe") << "game";
    const long listedFiles = files + 1;
    if (!kit_test::ScratchSettings::mapDrive('E', work.string())) bench::FailBenchmark("cannot map drive E");

    const std::string flayd = kit_test::besideSelf("Flayd");
    const fs::path native = work / "native.vxq";
    const fs::path driveForm = work / "drive-form.vxq";
    bench::Runner runner;
    const auto side = [&](std::string name, std::vector<std::string> argv) {
        bench::Side s = bench::ProgramSide(std::move(name), std::move(argv), environment);
        s.output = "/dev/null";
        return s;
    };
    bench::Side made = side("Flayd -new", {flayd, "-nologo", "-new", "-dr=" + root.string(), native.string()});
    made.mustMake = native.string();
    made.check = [&native, listedFiles](const bench::SideRun&) {
        const long listed = bench::LayoutFileCount(kit_test::readFile(native));
        return listed == listedFiles
                   ? std::string()
                   : "the layout lists " + std::to_string(listed) + " of " + std::to_string(listedFiles) + " files";
    };
    if (!runner.run(made)) return runner.exitCode();
    WriteWithRoot(native, driveForm, "E:\\root");

    // Each verify reports every user file found, in every run.
    bench::Side verifyNative = side("Flayd -verify (native)", {flayd, "-nologo", "-verify", native.string()});
    bench::Side verifyDriveForm = side("Flayd -verify (drive form)", {flayd, "-nologo", "-verify", driveForm.string()});
    for (bench::Side* verify : {&verifyNative, &verifyDriveForm}) {
        verify->output.clear();
        verify->check = bench::VerifiedCleanly;
        runner.run(*verify);  // the warm-up
    }
    bench::Side find = side("find", {"find", root.string(), "-printf", "%P,%s\\n"});
    find.output = (work / "find.txt").string();
    find.check = [listing = find.output, lines = bench::TreeListingLines(files) + 1](const bench::SideRun&) {
        const long listed = bench::FileLines(listing);
        return listed == lines ? std::string()
                               : "listed " + std::to_string(listed) + " of " + std::to_string(lines) + " lines";
    };
    runner.run(find);
    bench::Side floor =
        side("the stat of every listed path", {kit_test::besideSelf("flayd_verify_stat_floor"), native.string()});
    floor.output.clear();
    floor.check = [listedFiles](const bench::SideRun& run) {
        const std::optional<double> paths = run.value("paths"), found = run.value("found");
        return paths && found && *found == *paths && *paths >= static_cast<double>(listedFiles)
                   ? std::string()
                   : "found " + std::to_string(static_cast<long>(found.value_or(0))) + " of " +
                         std::to_string(static_cast<long>(paths.value_or(0))) + " listed paths";
    };
    runner.run(floor);

    bench::Rounds nativeRatios, driveFormRatios, floorRatios;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<double> seconds[5] = {runner.seconds(verifyNative), runner.seconds(find),
                                                  runner.seconds(floor), runner.seconds(verifyDriveForm),
                                                  runner.seconds(find)};
        nativeRatios.addRatio(seconds[0], seconds[1]);
        floorRatios.addRatio(seconds[0], seconds[2]);
        driveFormRatios.addRatio(seconds[3], seconds[4]);
        std::printf("round %d: verify %s / find %s / stat floor %s (native), verify %s / find %s (drive form)\n",
                    round + 1, bench::Shown(seconds[0]).c_str(), bench::Shown(seconds[1]).c_str(),
                    bench::Shown(seconds[2]).c_str(), bench::Shown(seconds[3]).c_str(),
                    bench::Shown(seconds[4]).c_str());
    }
    runner.figure("flayd_verify_vs_find", nativeRatios.median(), kLimit);
    runner.figure("flayd_verify_drive_form_vs_find", driveFormRatios.median(), kLimit);
    runner.figure("flayd_verify_vs_stat_floor", floorRatios.median(), kFloorLimit);
    return runner.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmark([&] { return Main(argc, argv); });
}
