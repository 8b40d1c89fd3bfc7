/*
 * Builds sides that rerun the current executable with a --side switch, recognises that switch in
 * main's arguments, and prints the "NAME: VALUE" lines that SideRun::value reads back.
 */
#include "bench/support/self_side.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace bench {

namespace {

constexpr std::string_view kSideSwitch = "--side";

}  // namespace

Side SelfSide(std::string name, const std::vector<std::string>& args) {
    Side side;
    side.name = std::move(name);
    // /proc/self/exe names this very executable, whatever path it was started by.
    side.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), std::string(kSideSwitch)};
    side.argv.insert(side.argv.end(), args.begin(), args.end());
    side.reportsSeconds = true;
    return side;
}

std::optional<std::vector<std::string>> SideArguments(int argc, char** argv) {
    // Only argv[1] is checked, so --side must come first.
    if (argc < 2 || argv[1] != kSideSwitch) return std::nullopt;
    return std::vector<std::string>(argv + 2, argv + argc);
}

void PrintValue(const char* name, double value) {
    std::printf("%s: %.9g\n", name, value);
    std::fflush(stdout);
}

}  // namespace bench
