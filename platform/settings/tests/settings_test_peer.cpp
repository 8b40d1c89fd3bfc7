// Test peer of the settings store.
//   settings_test_peer write <hive: machine|user> <key> <prefix> <count>
//       writes the numbers 0..count-1 as values <prefix>0 .. <prefix><count-1> of <key>
//   settings_test_peer roots [service]
//       prints the machine and user roots in effect (after markServiceProcess() with "service")
#include "platform/settings/settings_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "roots") {
        if (argc >= 3 && std::string(argv[2]) == "service") platform::markServiceProcess();
        const auto roots = platform::currentSettingsRoots();
        std::printf("%s\n%s\n", roots.machine.c_str(), roots.user.c_str());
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
    std::fprintf(stderr, "usage: settings_test_peer write|roots ...\n");
    return 2;
}
