// What the layout benchmarks share: a generated DVD root, timed runs of programs, medians and the
// figure lines.
#pragma once

#include "bench/support/figure.h"
#include "platform/process/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// files files of 0 to 96 bytes, 1,000 a directory, ten directories a parent:
// root/dir<k>/sub<j>/file<i>.bin.
inline std::string TreeFile(int i) {
    const int perDirectory = 1000;
    return "dir" + std::to_string(i / perDirectory / 10) + "/sub" + std::to_string(i / perDirectory) + "/file" +
           std::to_string(i) + ".bin";
}

inline void MakeTree(const std::filesystem::path& root, int files) {
    std::filesystem::create_directories(root);
    for (int i = 0; i < files; ++i) {
        const std::filesystem::path file = root / TreeFile(i);
        if (i % 1000 == 0) std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << std::string(static_cast<std::size_t>(i % 97), 'x');
    }
}

// Runs a program to its end with its standard output on `out` ("" = /dev/null); the time from the
// start to the end, or a negative time when it could not run or failed.
inline double TimeRun(const std::vector<std::string>& args, const std::string& out = std::string(),
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const int fd = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    platform::ProcessOptions options;
    options.searchPath = true;
    options.stdoutFd = fd;
    options.stdinFd = null;
    options.stderrFd = null;
    options.environment = environment;
    const auto start = std::chrono::steady_clock::now();
    auto process = platform::Process::start(args, options);
    bool ok = false;
    if (process) ok = process->wait().success();
    const double seconds = SecondsSince(start);
    ::close(fd);
    ::close(null);
    if (!ok) std::fprintf(stderr, "run failed: %s\n", args.front().c_str());
    return ok ? seconds : -1.0;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Peak resident memory in KiB: of this process, or of the largest child waited for.
inline long PeakResidentKiB(bool children) {
    rusage usage{};
    ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace bench
