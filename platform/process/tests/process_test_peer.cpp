// Test peer of the process facility.
//   args ...          prints each further argument as <arg> on a line of its own
//   exit N            ends with exit code N
//   signal N          ends by signal N
//   where NAME        prints the working directory and the value of variable NAME
//   ppid FILE         writes its parent's process id into FILE (written to FILE.tmp, then renamed)
//   hold MIB          fills MIB mebibytes of memory, then ends with exit code 0
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("<%s>\n", argv[i]);
        return 0;
    }
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "signal" && argc == 3) {
        std::signal(std::atoi(argv[2]), SIG_DFL);
        ::raise(std::atoi(argv[2]));
        return 101;
    }
    if (mode == "where" && argc == 3) {
        char cwd[4096];
        const char* value = std::getenv(argv[2]);
        std::printf("%s\n%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?", value ? value : "(unset)");
        return 0;
    }
    if (mode == "ppid" && argc == 3) {
        const std::string temp = std::string(argv[2]) + ".tmp";
        std::FILE* f = std::fopen(temp.c_str(), "w");
        if (!f) return 102;
        std::fprintf(f, "%d\n", static_cast<int>(::getppid()));
        std::fclose(f);
        return std::rename(temp.c_str(), argv[2]) == 0 ? 0 : 103;
    }
    if (mode == "hold" && argc == 3) {
        std::vector<char> memory(std::strtoul(argv[2], nullptr, 10) << 20, 1);
        volatile char sum = 0;  // every page is read back, so none of them can be left out
        for (std::size_t i = 0; i < memory.size(); i += 4096) sum = static_cast<char>(sum + memory[i]);
        return 0;
    }
    return 100;
}
