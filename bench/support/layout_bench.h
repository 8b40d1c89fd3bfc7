// What the layout benchmarks share: a generated DVD root, timed runs of programs, medians and the
// figure lines.
#pragma once

#include "bench/support/figure.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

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

// Runs a program to its end with its standard output on `out` ("" = discarded); the time from the
// start to the end, or a negative time when it could not run or failed (said on an error line).
inline double TimeRun(const std::vector<std::string>& args, const std::string& out = std::string(),
                      const Environment& environment = {}) {
    static Runner runner;
    Side side = ProgramSide(args.front(), args, environment);
    side.output = out.empty() ? "/dev/null" : out;
    return runner.seconds(side).value_or(-1.0);
}

// Peak resident memory in KiB: of this process, or of the largest child waited for.
inline long PeakResidentKiB(bool children) {
    rusage usage{};
    ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace bench
