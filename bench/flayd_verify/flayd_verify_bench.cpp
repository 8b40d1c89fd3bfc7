// `Flayd -verify` of the layout of a generated DVD root of 100,000 files, against
// `find ROOT -printf '%P,%s\n'` on the same tree, each side a fresh process as a user runs it. The
// layout is verified twice a round: once with its DVD root as a native path and once with the same
// root in drive form (E:\root, the drive mapped to the tree's parent). The sides alternate, each
// round once; each figure is the median of the rounds' ratios.
//
// Usage: flayd_verify_bench [files [rounds]]   (default 100000 and 7; the tree is made in $TMPDIR)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The layout with its DvdRoot line replaced.
void WriteWithRoot(const fs::path& from, const fs::path& to, const std::string& root) {
    std::string text = kit_test::readFile(from);
    const std::size_t at = text.find("DvdRoot=");
    if (at == std::string::npos) bench::FailBenchmark("the layout made by Flayd -new has no DvdRoot line");
    const std::size_t end = text.find_first_of("\r\n", at);
    text.replace(at, end - at, "DvdRoot=" + root);
    kit_test::writeFile(to, text);
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const kit_test::ScratchDir scratch("flayd-verify-bench");
    const kit_test::ScratchSettings settings;
    const std::vector<std::pair<std::string, std::string>> environment{settings.environment()};
    const fs::path work = scratch.path();
    const fs::path root = work / "root";
    bench::MakeTree(root, files);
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
    if (!runner.run(made)) return runner.exitCode();
    WriteWithRoot(native, driveForm, "E:\\root");

    // Each layout verifies with every user file found (checked on the warm-up's report).
    bench::Side verifyNative = side("Flayd -verify (native)", {flayd, "-nologo", "-verify", native.string()});
    bench::Side verifyDriveForm = side("Flayd -verify (drive form)", {flayd, "-nologo", "-verify", driveForm.string()});
    for (bench::Side* verify : {&verifyNative, &verifyDriveForm}) {
        bench::Side warm = *verify;
        warm.output.clear();
        warm.check = [](const bench::SideRun& run) {
            return run.out.find("Invalid User File path") != std::string::npos ||
                           run.out.find("Invalid DVD Root path") != std::string::npos
                       ? "reported: " + run.out
                       : std::string();
        };
        if (!runner.run(warm)) return runner.exitCode();
    }
    const bench::Side find = side("find", {"find", root.string(), "-printf", "%P,%s\\n"});
    runner.run(find);

    bench::Rounds nativeRatios, driveFormRatios;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<double> seconds[4] = {runner.seconds(verifyNative), runner.seconds(find),
                                                  runner.seconds(verifyDriveForm), runner.seconds(find)};
        nativeRatios.addRatio(seconds[0], seconds[1]);
        driveFormRatios.addRatio(seconds[2], seconds[3]);
        std::printf("round %d: verify %s / find %s (native), verify %s / find %s (drive form)\n", round + 1,
                    bench::Shown(seconds[0]).c_str(), bench::Shown(seconds[1]).c_str(),
                    bench::Shown(seconds[2]).c_str(), bench::Shown(seconds[3]).c_str());
    }
    runner.figure("flayd_verify_vs_find", nativeRatios.median(), kLimit);
    runner.figure("flayd_verify_drive_form_vs_find", driveFormRatios.median(), kLimit);
    return runner.exitCode();
}
