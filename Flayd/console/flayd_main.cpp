// The console layout editor Flayd: one command of the layout command engine, run on the program's
// command line; the exit code tells how it went.

#include "Flayd/console/flayd_console.h"
#include "platform/console/console.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::installBreakHandlers(CmdErrorBreak, CmdErrorBreak);
    // Ended by the system or by the loss of its terminal, it leaves its command file behind no more
    // than on a break.
    platform::installTerminationHandlers();
    const bool ownTerminal = flayd::OwnsItsTerminal();
    unsigned long code;
    {
        flayd::FlaydConsole console(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
        try {
            console.Parse();
            if (!console.Run()) console.ReportError(console.GetErrorCode(), console.ProgramName(), false);
        } catch (unsigned long failure) {
            console.ReportError(failure, console.ProgramName(), false);
        }
        if (ownTerminal) {
            std::printf("\n------------------------------------------\n");
            std::printf("Program Finished - Hit <Enter> to continue");
            std::fflush(stdout);
            std::getchar();
        }
        code = console.GetErrorCode();
    }
    std::fflush(stdout);
    return static_cast<int>(code);
}
