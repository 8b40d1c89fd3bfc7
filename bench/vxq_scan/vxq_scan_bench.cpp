// Scan and save of a generated DVD root of 100,000 files against `find ROOT -printf '%P,%s\n'` on
// the same tree, and the load time of the saved layout at 50,000 and 100,000 entries.
//
// Usage: vxq_scan_bench [files]   (default 100000; the tree is made in $TMPDIR and removed after)

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void MakeTree(const fs::path& root, int files) {
    const int perDirectory = 1000;
    for (int i = 0; i < files; ++i) {
        const fs::path sub =
            root / ("dir" + std::to_string(i / perDirectory / 10)) / ("sub" + std::to_string(i / perDirectory));
        if (i % perDirectory == 0) fs::create_directories(sub);
        std::ofstream(sub / ("file" + std::to_string(i) + ".bin"))
            << std::string(static_cast<std::size_t>(i % 97), 'x');
    }
}

double TimeFind(const fs::path& root, const fs::path& out) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    platform::ProcessOptions options;
    options.searchPath = true;
    options.stdoutFd = fd;
    const auto start = std::chrono::steady_clock::now();
    auto process = platform::Process::start({"find", root.string(), "-printf", "%P,%s\\n"}, options);
    if (process) process->wait();
    const double seconds = Seconds(start);
    ::close(fd);
    return seconds;
}

double TimeScanAndSave(const fs::path& root, const fs::path& layout) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    d->SetDvdRoot(root.c_str());
    const auto start = std::chrono::steady_clock::now();
    const bool ok =
        d->ReplaceUserFiles(nullptr, nullptr, nullptr) && d->Save(layout.c_str(), nullptr, nullptr, nullptr);
    const double seconds = Seconds(start);
    if (!ok) std::fprintf(stderr, "scan or save failed\n");
    DestroyVXQ(d);
    return seconds;
}

double TimeLoad(const fs::path& layout, int* entries) {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    const auto start = std::chrono::steady_clock::now();
    if (!d->Load(layout.c_str(), true, nullptr, nullptr, nullptr)) std::fprintf(stderr, "load failed\n");
    const double seconds = Seconds(start);
    *entries = d->GetUserFileCount();
    DestroyVXQ(d);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const kit_test::ScratchDir scratch("vxq-bench");
    const fs::path work = scratch.path();
    const kit_test::ScratchSettings settings(scratch.file("reg"));

    const fs::path big = work / "root-full";
    const fs::path half = work / "root-half";
    MakeTree(big, files);
    MakeTree(half, files / 2);

    // Warm the directory caches once for both sides.
    TimeFind(big, work / "find.txt");
    const double find = TimeFind(big, work / "find.txt");
    const double scan = TimeScanAndSave(big, work / "full.vxq");
    std::printf("scan+save of %d files: %.3f s; find: %.3f s; ratio scan+save/find: %.2f (target <= 2)\n", files, scan,
                find, scan / find);

    TimeScanAndSave(half, work / "half.vxq");
    int fullEntries = 0, halfEntries = 0;
    const double loadHalf = TimeLoad(work / "half.vxq", &halfEntries);
    const double loadFull = TimeLoad(work / "full.vxq", &fullEntries);
    std::printf("load of %d entries: %.3f s; load of %d entries: %.3f s; ratio: %.2f (near 2 for linear)\n",
                halfEntries, loadHalf, fullEntries, loadFull, loadFull / loadHalf);
    return 0;
}
