#include "platform/testing/child_processes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace kit_test {

namespace {

// The state letter of /proc/<pid>/stat: the field after the command, which is in parentheses and
// may itself hold blanks and parentheses. '?' when the process is gone.
char stateOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return '?';
    return stat[close + 2];
}

}  // namespace

std::vector<int> childrenOf(int pid) {
    std::vector<int> children;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "children");
        int child = 0;
        while (in >> child) children.push_back(child);
    }
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

std::vector<int> zombieChildrenOf(int pid) {
    std::vector<int> zombies;
    for (const int child : childrenOf(pid))
        if (stateOf(child) == 'Z') zombies.push_back(child);
    return zombies;
}

}  // namespace kit_test
