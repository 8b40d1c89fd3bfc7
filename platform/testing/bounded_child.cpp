/*
 * Runs a callable in a forked child and polls for its end every 20 ms up to a time bound, killing
 * it with SIGKILL once the bound passes.
 */
#include "platform/testing/bounded_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace kit_test {

ChildOutcome runInChild(const std::function<int()>& body, int boundMs) {
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    // A failed fork returns a default-built outcome, as do wait errors and timeouts.
    if (pid < 0) return {};
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 1;
        }
        // _exit skips stream cleanup, so the child's buffers are flushed by hand first.
        std::fflush(nullptr);
        ::_exit(code);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ChildOutcome outcome;
    outcome.ended = true;
    // A child ended by a signal gets code -1.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace kit_test
