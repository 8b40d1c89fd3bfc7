#include "platform/console/console.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

constexpr int kMaxHooks = 16;
constexpr int kMaxPaths = 16;
constexpr std::size_t kMaxPathBytes = 4096;

struct HookSlot {
    std::atomic<BreakHook> hook{nullptr};
    std::atomic<void*> data{nullptr};
};

// A path slot is free (0), being filled or emptied (1) or ready for the handler (2).
struct PathSlot {
    std::atomic<int> state{0};
    char path[kMaxPathBytes]{};
};

HookSlot g_hooks[kMaxHooks];
std::mutex g_hookMutex;
PathSlot g_paths[kMaxPaths];
std::atomic<int> g_ctrlCCode{0};
std::atomic<int> g_ctrlBreakCode{0};

void unlinkRegisteredPaths() {
    for (auto& slot : g_paths) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
}

void onBreak(int signal) {
    const BreakKind kind = signal == SIGINT ? BreakKind::CtrlC : BreakKind::CtrlBreak;
    for (auto& slot : g_hooks) {
        BreakHook hook = slot.hook.load();
        if (hook) hook(kind, slot.data.load());
    }
    unlinkRegisteredPaths();
    ::_exit(kind == BreakKind::CtrlC ? g_ctrlCCode.load() : g_ctrlBreakCode.load());
}

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No handler of these four interrupts another: each ends the process.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGQUIT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    // No SA_RESTART: no handler goes back to an interrupted call (the break handler never returns,
    // the termination handler returns into the end of the process); and a call it interrupts must
    // return where a checking run time (ThreadSanitizer) holds the signal back until the call
    // returns.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
}

// Async-signal-safe calls only (unlink, sigaction, raise). The signal is blocked while its handler
// runs: the one raised here comes, with the default action, as the handler returns. The interrupted
// code gets its errno back (an unlink of a path gone already sets it).
void onTermination(int signal) {
    const int savedErrno = errno;
    unlinkRegisteredPaths();
    setAction(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

void installBreakHandlers(int ctrlCExitCode, int ctrlBreakExitCode) {
    g_ctrlCCode = ctrlCExitCode;
    g_ctrlBreakCode = ctrlBreakExitCode;
    setAction(SIGINT, onBreak);
    setAction(SIGQUIT, onBreak);
}

void removeBreakHandlers() {
    setAction(SIGINT, SIG_DFL);
    setAction(SIGQUIT, SIG_DFL);
}

void ignoreCtrlC() { setAction(SIGINT, SIG_IGN); }

void installTerminationHandlers() {
    setAction(SIGTERM, onTermination);
    setAction(SIGHUP, onTermination);
}

Status addBreakHook(BreakHook hook, void* data) {
    if (!hook) return Status(StatusCode::InvalidArgument, 0, "no break hook");
    std::lock_guard lock(g_hookMutex);  // against other threads adding; the handler takes no lock
    for (auto& slot : g_hooks) {
        if (slot.hook.load() == nullptr) {
            slot.data = data;  // data first: the handler reads the hook, then the data
            slot.hook = hook;
            return {};
        }
    }
    return Status(StatusCode::Failed, 0, "all " + std::to_string(kMaxHooks) + " break hooks are taken");
}

void removeBreakHook(BreakHook hook, void* data) {
    std::lock_guard lock(g_hookMutex);
    for (auto& slot : g_hooks) {
        if (slot.hook.load() == hook && slot.data.load() == data) {
            slot.hook = nullptr;
            return;
        }
    }
}

Status registerUnlinkOnBreak(const char* path) {
    if (!path) return Status(StatusCode::InvalidArgument, 0, "no path to remove on a break");
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= kMaxPathBytes) {
        return Status(StatusCode::InvalidArgument, 0,
                      "a path to remove on a break holds 1 to " + std::to_string(kMaxPathBytes - 1) + " bytes");
    }
    for (auto& slot : g_paths) {
        int expected = 0;
        if (slot.state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slot.path, path, length + 1);
            slot.state = 2;
            return {};
        }
    }
    return Status(StatusCode::Failed, 0, "all " + std::to_string(kMaxPaths) + " paths to remove on a break are taken");
}

void unregisterUnlinkOnBreak(const char* path) {
    if (!path) return;
    for (auto& slot : g_paths) {
        int expected = 2;
        if (slot.state.load() == 2 && std::strcmp(slot.path, path) == 0 &&
            slot.state.compare_exchange_strong(expected, 1)) {
            slot.state = 0;
            return;
        }
    }
}

std::optional<TerminalSize> terminalSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool ownsTerminal() {
    if (!isTerminal(0) || !isTerminal(1)) return false;
    const pid_t foreground = ::tcgetpgrp(0);
    return foreground >= 0 && foreground == ::getpgrp();
}

bool isSessionLeader() { return ::getsid(0) == ::getpid(); }

int readKeyNoEcho(int fd) {
    UniqueFd owned;
    if (fd < 0) {
        if (isTerminal(0)) {
            fd = 0;
        } else {
            owned.reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (!owned) return -1;
            fd = owned.get();
        }
    }
    termios saved{};
    const bool terminal = ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    unsigned char c = 0;
    const ssize_t n = retryOnEintr([&] { return ::read(fd, &c, 1); });
    if (terminal) ::tcsetattr(fd, TCSANOW, &saved);
    return n == 1 ? c : -1;
}

}  // namespace platform
