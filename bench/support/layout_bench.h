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
#include <optional>
#include <string>
#include <string_view>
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

// The lines `find ROOT -printf '%P,%s\n'` gives for a tree of MakeTree: the root's own, each
// directory's and each file's.
inline long TreeListingLines(int files) {
    if (files <= 0) return 1;
    const long subs = (files - 1) / 1000 + 1, dirs = (files - 1) / 10000 + 1;
    return 1 + dirs + subs + files;
}

// The lines of a file (its line feeds); -1 when it cannot be read.
inline long FileLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    long lines = 0;
    char piece[65536];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) lines += piece[i] == '\n';
        if (!in) break;
    }
    return lines;
}

// The names of a layout's user-file list, in their order (directory markers, names ending in ".",
// among them); nothing when the layout has no user-file list.
inline std::optional<std::vector<std::string>> UserFileNames(const std::string& layoutText) {
    const std::size_t list = layoutText.find("[UserFiles]");
    if (list == std::string::npos) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = layoutText.find('\n', list); at != std::string::npos && at + 1 < layoutText.size();) {
        const std::size_t end = layoutText.find('\n', at + 1);
        const std::string_view line(layoutText.data() + at + 1,
                                    (end == std::string::npos ? layoutText.size() : end) - at - 1);
        if (!line.empty() && line.front() == '[') break;
        const std::string_view name = line.substr(0, line.find(','));
        if (!name.empty() && name != "\r") names.emplace_back(name);
        at = end;
    }
    return names;
}

// The entries of a layout's user-file list that name files (directory markers, names ending in
// ".", left out); -1 when the layout has no user-file list.
inline long LayoutFileCount(const std::string& layoutText) {
    const auto names = UserFileNames(layoutText);
    if (!names) return -1;
    long files = 0;
    for (const std::string& name : *names) files += name.back() != '.';
    return files;
}

// "" when a `Flayd -verify` report says it verified and found nothing wrong, else the report.
inline std::string VerifiedCleanly(const SideRun& run) {
    const bool verified = run.out.find("Verifying ...") != std::string::npos &&
                          run.out.find("No Errors found.") != std::string::npos &&
                          run.out.find("Invalid") == std::string::npos;
    return verified ? std::string() : "reported: \"" + run.out + "\"";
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
