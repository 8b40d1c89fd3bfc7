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

#include "bench/support/figure.h"
#include "bench/support/fresh_process.h"
#include "bench/support/layout_bench.h"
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
    const bench::FreshRun made =
        bench::RunFresh({flayd, "-nologo", "-new", "-dr=" + root.string(), native.string()}, environment);
    if (!made.ok) bench::FailBenchmark("Flayd -new: " + made.failure);
    WriteWithRoot(native, driveForm, "E:\\root");

    // The warm-up: both layouts verify with every user file found.
    for (const fs::path& layout : {native, driveForm}) {
        const std::string report = (work / "report.txt").string();
        const bench::FreshRun run =
            bench::RunFresh({flayd, "-nologo", "-verify", layout.string()}, environment, report);
        if (!run.ok) bench::FailBenchmark("Flayd -verify " + layout.filename().string() + ": " + run.failure);
        const std::string text = kit_test::readFile(report);
        if (text.find("Invalid User File path") != std::string::npos ||
            text.find("Invalid DVD Root path") != std::string::npos)
            bench::FailBenchmark("Flayd -verify " + layout.filename().string() + " reported: " + text);
    }
    const std::vector<std::string> find{"find", root.string(), "-printf", "%P,%s\\n"};
    if (!bench::RunFresh(find).ok) bench::FailBenchmark("find cannot list the tree");

    std::vector<double> nativeRatios, driveFormRatios;
    for (int round = 0; round < rounds; ++round) {
        double seconds[4];
        const std::vector<std::string>* sides[4] = {nullptr, &find, nullptr, &find};
        const std::vector<std::string> verifyNative{flayd, "-nologo", "-verify", native.string()};
        const std::vector<std::string> verifyDriveForm{flayd, "-nologo", "-verify", driveForm.string()};
        sides[0] = &verifyNative;
        sides[2] = &verifyDriveForm;
        for (int side = 0; side < 4; ++side) {
            const bench::FreshRun run = bench::RunFresh(*sides[side], environment);
            if (!run.ok) bench::FailBenchmark(run.failure);
            seconds[side] = run.seconds;
        }
        nativeRatios.push_back(seconds[0] / seconds[1]);
        driveFormRatios.push_back(seconds[2] / seconds[3]);
        std::printf("round %d: verify %.1f ms / find %.1f ms (native), verify %.1f ms / find %.1f ms (drive form)\n",
                    round + 1, seconds[0] * 1e3, seconds[1] * 1e3, seconds[2] * 1e3, seconds[3] * 1e3);
    }
    bench::PrintFigure("flayd_verify_vs_find", bench::Median(nativeRatios), kLimit);
    bench::PrintFigure("flayd_verify_drive_form_vs_find", bench::Median(driveFormRatios), kLimit);
    return 0;
}
