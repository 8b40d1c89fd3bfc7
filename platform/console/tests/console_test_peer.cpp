// Test peer of the console facility, run on a pseudo-terminal.
//   readkey                 reads one key, prints "key=N" and the terminal's flags afterwards
//   break CODE1 CODE2 PATH  installs the break handlers with the two exit codes, registers PATH
//                           for removal and a hook that prints "hook", prints "ready", waits
//   terminate PATH          as break with the codes 200 and 201, and the termination handlers
//                           installed as well
//   info                    prints whether it owns its terminal, leads its session, and the
//                           terminal's size
//   ignore                  ignores Ctrl-C after installing the break handlers (exit codes 6, 7),
//                           prints "ready", waits
#include "platform/console/console.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void hook(platform::BreakKind kind, void*) {
    const char* text = kind == platform::BreakKind::CtrlC ? "hook ctrl-c\n" : "hook ctrl-break\n";
    ssize_t ignored = ::write(1, text, std::strlen(text));
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "readkey") {
        const int key = platform::readKeyNoEcho();
        termios t{};
        ::tcgetattr(0, &t);
        std::printf("key=%d echo=%d icanon=%d isig=%d\n", key, (t.c_lflag & ECHO) != 0, (t.c_lflag & ICANON) != 0,
                    (t.c_lflag & ISIG) != 0);
        return 0;
    }
    if ((mode == "break" && argc == 5) || (mode == "terminate" && argc == 3)) {
        const bool terminate = mode == "terminate";
        platform::installBreakHandlers(terminate ? 200 : std::atoi(argv[2]), terminate ? 201 : std::atoi(argv[3]));
        if (terminate) platform::installTerminationHandlers();
        if (!platform::registerUnlinkOnBreak(argv[argc - 1]) || !platform::addBreakHook(hook, nullptr)) return 101;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    if (mode == "ignore") {
        platform::installBreakHandlers(6, 7);
        platform::ignoreCtrlC();
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    if (mode == "info") {
        const auto size = platform::terminalSize(1);
        std::printf("owns=%d leader=%d cols=%d rows=%d\n", platform::ownsTerminal(), platform::isSessionLeader(),
                    size ? size->columns : -1, size ? size->rows : -1);
        return 0;
    }
    return 100;
}
