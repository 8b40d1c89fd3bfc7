#include "platform/fat/tests/fat_image_tools.h"

#include "platform/testing/environment.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fat_test {

int Run(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        kit_test::setEnv("MTOOLS_SKIP_CHECK", "1");
        std::vector<char*> args;
        args.reserve(argv.size());
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static void MustRun(const std::vector<std::string>& argv) {
    std::string out;
    if (Run(argv, &out) != 0) {
        std::string line;
        for (const auto& a : argv) line += a + " ";
        throw std::runtime_error("failed: " + line + "\n" + out);
    }
}

void MakeImage(const std::string& image, int fatBits, uint64_t sizeKiB, const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"mkfs.fat", "-C", "-F", std::to_string(fatBits)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(image);
    argv.push_back(std::to_string(sizeKiB));
    MustRun(argv);
}

void MakeDir(const std::string& image, const std::string& dir) { MustRun({"mmd", "-i", image, "::/" + dir}); }

void CopyIn(const std::string& image, const std::string& hostFile, const std::string& target) {
    MustRun({"mcopy", "-i", image, hostFile, "::/" + target});
}

std::vector<uint32_t> ShowFat(const std::string& image, const std::string& path) {
    std::string out;
    if (Run({"mshowfat", "-i", image, "::/" + path}, &out) != 0) return {};
    // "::/NAME <4-6> <9> <12-13>": one group per run of clusters.
    std::vector<uint32_t> clusters;
    size_t open = out.find('<');
    while (open != std::string::npos) {
        size_t close = out.find('>', open);
        if (close == std::string::npos) break;
        std::string item = out.substr(open + 1, close - open - 1);
        size_t dash = item.find('-');
        uint32_t from = static_cast<uint32_t>(std::stoul(item.substr(0, dash)));
        uint32_t to = dash == std::string::npos ? from : static_cast<uint32_t>(std::stoul(item.substr(dash + 1)));
        for (uint32_t c = from; c <= to; ++c) clusters.push_back(c);
        open = out.find('<', close);
    }
    return clusters;
}

uint32_t FirstCluster(const std::string& image, const std::string& path) {
    auto clusters = ShowFat(image, path);
    return clusters.empty() ? 0 : clusters.front();
}

}  // namespace fat_test
