// The least a verify of a layout must do, as a program of its own: read the layout's DVD root and
// user-file list, and ask the file system for the status of every listed path under the root (one
// stat of the whole path each), and nothing else.
//
// Usage: flayd_verify_stat_floor LAYOUT   prints "paths: N" (the entries listed) and "found: M"
// (those whose status could be read) and ends with 0; 1 when the layout cannot be read or holds no
// DVD root.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The line's value after "Key=", without a CR at its end; empty when the line holds no such key.
std::string ValueOf(const std::string& line, const std::string& key) {
    if (line.rfind(key + "=", 0) != 0) return "";
    std::string value = line.substr(key.size() + 1);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flayd_verify_stat_floor LAYOUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "flayd_verify_stat_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string root;
    std::string line;
    bool inList = false;
    long paths = 0, found = 0;
    std::string path;
    struct stat status {};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inList) {
            if (root.empty()) root = ValueOf(line, "DvdRoot");
            inList = line == "[UserFiles]";
            continue;
        }
        const std::string name = line.substr(0, line.find(','));
        if (name.empty()) continue;
        path.assign(root);
        path += '/';
        for (const char c : name) path += c == '\\' ? '/' : c;
        ++paths;
        found += ::stat(path.c_str(), &status) == 0;
    }
    if (root.empty()) {
        std::fprintf(stderr, "flayd_verify_stat_floor: %s holds no DvdRoot\n", argv[1]);
        return 1;
    }
    std::printf("paths: %ld\nfound: %ld\n", paths, found);
    return 0;
}
