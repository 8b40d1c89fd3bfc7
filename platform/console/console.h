// Console control: Ctrl-C (SIGINT) and Ctrl-Break (SIGQUIT) handlers that end the program with the
// caller's exit code, SIGTERM and SIGHUP handlers that clean up before the program ends by the
// signal, terminal facts, and one key read without echo.
#pragma once

#include "platform/base/status.h"

#include <optional>

namespace platform {

enum class BreakKind { CtrlC, CtrlBreak };

// Installs handlers for SIGINT (Ctrl-C) and SIGQUIT (Ctrl-Break). On either signal the handler
// runs the break callback (if any), then the break hooks in the order they were added, removes
// the registered paths, and ends the process at once with the given exit code (_exit: stdio
// buffers are not flushed). Calling it again changes the codes.
void installBreakHandlers(int ctrlCExitCode, int ctrlBreakExitCode);
// Restores the default actions of both signals.
void removeBreakHandlers();
// From now on Ctrl-C (SIGINT) does nothing at all, whatever was installed; Ctrl-Break keeps its
// action. For a stretch of work that a console interrupt must not break off.
void ignoreCtrlC();

// A function run inside the signal handler before the process ends: it must be
// async-signal-safe. At most 16 hooks: Failed when all are taken, InvalidArgument for no hook.
using BreakHook = void (*)(BreakKind kind, void* data);
Status addBreakHook(BreakHook hook, void* data);
void removeBreakHook(BreakHook hook, void* data);

// Installs handlers for SIGTERM (the system or a user asks the program to end) and SIGHUP (its
// terminal has gone) in a program that is no daemon (a daemon's stop signals are the service
// shell's): the handler removes the registered paths, then ends the process by the same signal
// with its default action, so that whoever waits for it sees the signal. The break hooks do not
// run. Until then both signals end the program without any clean-up.
void installTerminationHandlers();

// Paths (copied, up to 4095 bytes, at most 16) that the break and the termination handlers unlink
// before the process ends: Failed when all 16 places are taken, InvalidArgument for no path, an
// empty or a longer one.
Status registerUnlinkOnBreak(const char* path);
void unregisterUnlinkOnBreak(const char* path);

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
// The size of the terminal on `fd` (default standard output); nothing when it is no terminal.
std::optional<TerminalSize> terminalSize(int fd = 1);

// True when `fd` is a terminal.
bool isTerminal(int fd);
// True when standard input and output are terminals and this process is in the terminal's
// foreground process group (it owns its console, as opposed to running in the background or with
// redirected streams).
bool ownsTerminal();
// True when this process leads its session: it was started as the first process of a session of
// its own, as a program run in a terminal made for it is (and one started by setsid).
bool isSessionLeader();

// Reads one key from the terminal without echo and with the keyboard signals off, so that Ctrl-C
// reads as character 3 and Ctrl-\ as 28. `fd` -1 means standard input when it is a terminal, else
// /dev/tty. The terminal's settings are restored afterwards. Returns the byte (0..255), or -1 at
// end of input or on error. On a descriptor that is no terminal it reads one byte as it comes.
int readKeyNoEcho(int fd = -1);

}  // namespace platform
