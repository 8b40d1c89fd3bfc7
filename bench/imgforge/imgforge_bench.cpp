// One image build of a 20,000-file layout whose DVD root lies on a FAT32 image, against mtools
// listing the same tree (mdir -/ -i IMAGE ::). Prints the ratio of the two (target: at most 1).
// The build's output messages go to /dev/null.
#include "bench/support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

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

constexpr int kDirectories = 200;
constexpr int kFilesPerDirectory = 100;

struct Setup {
    std::optional<kit_test::ScratchDir> scratch;
    std::optional<kit_test::ScratchSettings> settings;
    fs::path work;
    std::string image;
    std::string layout;
};
Setup g_setup;

bool Run(const std::vector<std::string>& argv) {
    platform::ProcessOptions options;
    options.searchPath = true;
    options.environment = {{"MTOOLS_SKIP_CHECK", "1"}};
    int devnull = ::fileno(std::fopen("/dev/null", "w"));
    options.stdoutFd = devnull;
    options.stderrFd = devnull;
    auto process = platform::Process::start(argv, options);
    bool ok = process && process->wait().success();
    ::close(devnull);
    return ok;
}

bool Prepare() {
    g_setup.scratch.emplace("imgforge-bench");
    g_setup.work = g_setup.scratch->path();
    const fs::path mount = g_setup.work / "mnt";
    const fs::path root = mount / "Games" / "Bench" / "root";
    fs::create_directories(root);
    std::ofstream layout;
    layout.open((mount / "Games" / "Bench" / "bench.vxq").string(), std::ios::binary);
    layout << "[General]\r\nDvdRoot=E:\\Games\\Bench\\root\r\nPlacement=beg\r\n[BB2]\r\nFstStart=0x20440\r\n"
              "FstEndAddress=0x80400000\r\n[FileAlignment]\r\nbin=32\r\n[UserFiles]\r\n.,0,0,0\r\n";
    for (int d = 0; d < kDirectories; ++d) {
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
    std::ofstream(mount / "bi2.bin") << std::string(8192, '\0');
    std::ofstream(g_setup.work / "apploader.img") << "bench apploader";
    g_setup.image = (g_setup.work / "disk.img").string();
    if (!Run({"mkfs.fat", "-C", "-F", "32", "-s", "1", g_setup.image, "200000"})) return false;
    if (!Run({"mcopy", "-s", "-i", g_setup.image, (mount / "Games").string(), (mount / "bi2.bin").string(), "::/"}))
        return false;

    g_setup.settings.emplace((g_setup.work / "registry").string());
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = 'E';
    entry.mountPoint = mount.string();
    entry.rawSource = g_setup.image;
    entry.backend = platform::VolumeBackend::Image;
    if (!platform::setDriveEntry(store, entry)) return false;
    if (!store.writeString(platform::Hive::Machine, "Software\\Varnel\\Pellwin Development Kit Integration",
                           "KvxApploaderPath", (g_setup.work / "apploader.img").string()))
        return false;
    g_setup.layout = "E:\\Games\\Bench\\bench.vxq";
    return true;
}

void ImageBuild(benchmark::State& state) {
    for (auto _ : state) {
        // 20,000 entries make a table above the disc's 0x40000-byte limit, so the build is
        // measured without that check: every step runs to the disc map.
        int result = imagebuild::BuildImage(
            g_setup.layout.c_str(), [] { return &platform::ownStringTable(); }, false);
        if (result != ImgforgeResult::Ok) {
            state.SkipWithError(("the build failed with " + std::to_string(result)).c_str());
            break;
        }
    }
}

void MtoolsListing(benchmark::State& state) {
    for (auto _ : state) {
        if (!Run({"mdir", "-/", "-i", g_setup.image, "::"})) {
            state.SkipWithError("mdir failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(ImageBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MtoolsListing)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) {
        std::fprintf(stderr, "imgforge_bench: cannot prepare the FAT image\n");
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto build = reporter.perIteration.find("ImageBuild/iterations:5");
    const auto listing = reporter.perIteration.find("MtoolsListing/iterations:5");
    if (build != reporter.perIteration.end() && listing != reporter.perIteration.end() && listing->second > 0)
        std::printf("Imgforge / mdir -/ of the same tree (%d files): %.2fx (target at most 1x)\n",
                    kDirectories * kFilesPerDirectory, build->second / listing->second);
    g_setup.settings.reset();
    g_setup.scratch.reset();
    return 0;
}
