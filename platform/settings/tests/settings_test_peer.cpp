// Test peer of the settings store.
//   settings_test_peer write <hive: machine|user> <key> <prefix> <count>
//       writes the numbers 0..count-1 as values <prefix>0 .. <prefix><count-1> of <key>
//   settings_test_peer roots [service]
//       prints the machine and user roots in effect (after markServiceProcess() with "service")
//   settings_test_peer override <variable> [service]
//       prints what environmentOverride() gives for the variable, or "(none)"
//   settings_test_peer hold-locks <directory> <uid>
//       becomes that user (and group), takes an exclusive flock on the directory and on every entry
//       of it that the user can open, prints "holding" and the names it holds (". " for the
//       directory) on one line, and keeps them until its input ends; "cannot become <uid>" and exit
//       code 3 when it cannot drop to that user
#include "platform/settings/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int holdLocks(const std::string& directory, unsigned uid) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
        std::printf("cannot become %u\n", uid);
        return 3;
    }
    std::vector<std::string> names{"."};
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::vector<int> held;
    std::string line = "holding";
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        int fd = -1;
        for (const int access : {O_RDONLY, O_WRONLY}) {
            fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) break;
        }
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held.push_back(fd);
            line += " " + name;
        } else {
            ::close(fd);
        }
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "roots") {
        if (argc >= 3 && std::string(argv[2]) == "service") platform::markServiceProcess();
        const auto roots = platform::currentSettingsRoots();
        std::printf("%s\n%s\n", roots.machine.c_str(), roots.user.c_str());
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "override") {
        if (argc >= 4 && std::string(argv[3]) == "service") platform::markServiceProcess();
        const std::optional<std::string> value = platform::environmentOverride(argv[2]);
        std::printf("%s\n", value ? value->c_str() : "(none)");
        return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "write") {
        const auto hive = std::string(argv[2]) == "machine" ? platform::Hive::Machine : platform::Hive::User;
        const int count = std::atoi(argv[5]);
        platform::SettingsStore store;
        for (int i = 0; i < count; ++i) {
            if (!store.writeNumber(hive, argv[3], std::string(argv[4]) + std::to_string(i),
                                   static_cast<std::uint32_t>(i))) {
                std::fprintf(stderr, "write %d failed\n", i);
                return 1;
            }
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "hold-locks") {
        return holdLocks(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    }
    std::fprintf(stderr, "usage: settings_test_peer write|roots|override|hold-locks ...\n");
    return 2;
}
