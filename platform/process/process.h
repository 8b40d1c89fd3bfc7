// Processes started by argument vector. No shell ever sees the arguments: each element of the
// vector reaches the program verbatim (spaces, quotes and metacharacters included).
#pragma once

#include "platform/base/status.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessOptions {
    // Directory the program starts in; empty = the caller's.
    std::string workingDirectory;
    // Variables added to (or replacing those of) the caller's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // Search PATH for argv[0] when it holds no '/'; off by default (argv[0] is a path).
    bool searchPath = false;
    // Descriptors that become the child's standard input, output and error; -1 = inherit.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
};

struct ExitStatus {
    bool exited = false;     // ended by exit / return from main
    int code = 0;            // exit code when exited
    bool signalled = false;  // ended by a signal
    int signal = 0;          // the signal when signalled
    // The most memory the process held resident (KiB), once waited for. A child starts in its
    // parent's memory until it runs its program, so this is at least the parent's high-water mark
    // at the start.
    long peakResidentKiB = 0;
    bool success() const { return exited && code == 0; }
};

class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Does not wait: a process neither waited for nor detached is left running.
    ~Process() = default;

    // Starts argv[0] with the arguments argv. Failure to start (no such program, not executable,
    // bad working directory) is reported here, with its errno, not as an exit code.
    static Result<Process> start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    int pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Waits for the end of the process (EINTR retried).
    ExitStatus wait();
    // The status if the process has ended, else nothing.
    std::optional<ExitStatus> tryWait();
    // Sends a signal; NotFound when the process was waited for or detached.
    Status sendSignal(int signal);
    // Gives the process up: it runs on, this object forgets it.
    void detach();

private:
    explicit Process(int pid) : pid_(pid) {}
    int pid_ = 0;
};

// Starts a program that is not this process's child (double fork, new session), so it needs no
// wait and leaves no zombie. A failure tells why it could not be started.
Status startDetached(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs a program to its end and collects its standard output and error (stdin is /dev/null).
// A failure tells why it could not be started; the program's own outcome is in result.status.
struct CapturedRun {
    ExitStatus status;
    std::string out;
    std::string err;
};
Status runAndCapture(const std::vector<std::string>& argv, CapturedRun& result, const ProcessOptions& options = {});

}  // namespace platform
