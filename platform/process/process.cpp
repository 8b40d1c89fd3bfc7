/*
 * Starts programs by argument vector with posix_spawn, waits for them and reports how they ended.
 * SpawnPlan builds the argument and environment arrays, signal settings and file actions once, and
 * Process::start, startDetached and runAndCapture all launch through its run method. A Process
 * holds only a pid: wait and tryWait reap it through wait4, which also yields the peak resident
 * size, and then set the pid to 0, after which sendSignal reports NotFound. startDetached spawns
 * from a forked intermediate and reads the spawn result back through a pipe; runAndCapture routes
 * the child's output and error into two pipes and drains both until they close.
 */
#include "platform/process/process.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// The child's environment: the caller's with the additions applied.
std::vector<std::string> buildEnvironment(const ProcessOptions& options) {
    // Copies each caller variable whose name is not among the additions, then appends every
    // addition as name=value. An addition thus both overrides and introduces variables: PATH=/bin
    // with the addition {PATH, /usr/bin} yields only PATH=/usr/bin, at the end of the list.
    std::vector<std::string> env;
    for (char** p = environ; p && *p; ++p) {
        std::string_view entry(*p);
        const auto eq = entry.find('=');
        const std::string_view name = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [key, value] : options.environment) {
            if (key == name) replaced = true;
        }
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [key, value] : options.environment) env.push_back(key + "=" + value);
    return env;
}

// The char* values point into the strings' own buffers, so the vector passed in must stay
// unchanged while the result is used; the trailing nullptr ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ExitStatus decode(int status, const rusage& usage) {
    ExitStatus result;
    result.peakResidentKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Everything posix_spawn needs, built in advance, so that starting it allocates nothing (a forked
// child of a multi-threaded program may only call async-signal-safe functions).
class SpawnPlan {
public:
    SpawnPlan(const std::vector<std::string>& argv, const ProcessOptions& options, bool newSession)
        : args_(argv), env_(buildEnvironment(options)), argp_(pointers(args_)), envp_(pointers(env_)) {
        // An empty argv or program name leaves ready_ false, so run returns EINVAL and the
        // destructor destroys nothing.
        if (argv.empty() || argv[0].empty()) {
            error_ = EINVAL;
            return;
        }
        // PATH is searched only on request and only for a bare name; "./tool" or "/bin/true"
        // always goes to posix_spawn as given.
        search_ = options.searchPath && argv[0].find('/') == std::string::npos;
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        ready_ = true;

        // The child gets these six signals at their default disposition and an empty signal mask,
        // whatever the caller ignores or blocks; POSIX_SPAWN_SETSID gives a detached program a
        // session of its own.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
        sigset_t noMask;
        sigemptyset(&noMask);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &noMask);
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attributes_, flags);

        // A descriptor given for its own number is dup2'ed too: that clears its close-on-exec flag.
        const int fds[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
        for (int target = 0; target < 3; ++target) {
            if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions_, fds[target], target);
        }
        // File actions run in the order added, so the chdir follows the descriptor duplication; a
        // missing directory makes the spawn itself fail with that errno.
        if (!options.workingDirectory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions_, options.workingDirectory.c_str());
        }
    }
    ~SpawnPlan() {
        if (ready_) {
            posix_spawn_file_actions_destroy(&actions_);
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    // Returns 0 or an errno value.
    int run(pid_t& pid) {
        if (!ready_) return error_;
        return search_ ? posix_spawnp(&pid, args_[0].c_str(), &actions_, &attributes_, argp_.data(), envp_.data())
                       : posix_spawn(&pid, args_[0].c_str(), &actions_, &attributes_, argp_.data(), envp_.data());
    }

private:
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argp_;
    std::vector<char*> envp_;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
    bool search_ = false;
    int error_ = 0;
};

}  // namespace

Process::Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The process this object held before is forgotten, not waited for.
        pid_ = other.pid_;
        other.pid_ = 0;
    }
    return *this;
}

Result<Process> Process::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    pid_t pid = 0;
    SpawnPlan plan(argv, options, false);
    const int rc = plan.run(pid);
    if (rc != 0) return Status::fromErrno(rc);
    return Process(pid);
}

ExitStatus Process::wait() {
    ExitStatus result;
    if (pid_ <= 0) return result;
    int status = 0;
    rusage usage{};
    const pid_t rc = retryOnEintr([&] { return ::wait4(pid_, &status, 0, &usage); });
    // The pid is forgotten even when wait4 fails, and then the default ExitStatus, with neither
    // exited nor signalled set, is returned.
    pid_ = 0;
    if (rc > 0) result = decode(status, usage);
    return result;
}

std::optional<ExitStatus> Process::tryWait() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    const pid_t rc = retryOnEintr([&] { return ::wait4(pid_, &status, WNOHANG, &usage); });
    // 0 under WNOHANG means the child is still running; the pid is kept so a later call can reap
    // it.
    if (rc == 0) return std::nullopt;
    pid_ = 0;
    if (rc < 0) return ExitStatus{};
    return decode(status, usage);
}

Status Process::sendSignal(int signal) {
    if (pid_ <= 0) return Status(StatusCode::NotFound, ESRCH);
    return ::kill(pid_, signal) == 0 ? Status() : Status::fromErrno(errno);
}

void Process::detach() { pid_ = 0; }

namespace {

struct Pipe {
    UniqueFd read, write;
};

Result<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Status::fromErrno(errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

Status startDetached(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // The intermediate child starts the program in a new session and ends at once; the program is
    // then adopted by init (or the nearest subreaper), and the caller waits only for the
    // intermediate. The spawn result travels back through a pipe.
    Result<Pipe> report = makePipe();
    if (!report) return report.status();
    // Everything the intermediate needs is prepared before the fork: it only spawns and exits.
    SpawnPlan plan(argv, options, true);
    const pid_t intermediate = ::fork();
    if (intermediate < 0) return Status::fromErrno(errno);
    if (intermediate == 0) {
        pid_t pid = 0;
        const int rc = plan.run(pid);
        // The pipe is close-on-exec, so the spawned program keeps no copy of the write end; _exit
        // skips the atexit handlers and stdio buffers copied from the parent.
        ssize_t ignored = ::write(report->write.get(), &rc, sizeof rc);
        (void)ignored;
        ::_exit(0);
    }
    // Closing the parent's write end lets the read see end-of-file if the intermediate dies before
    // writing, instead of blocking.
    report->write.reset();
    int rc = EIO;
    const ssize_t n = retryOnEintr([&] { return ::read(report->read.get(), &rc, sizeof rc); });
    int status = 0;
    retryOnEintr([&] { return ::waitpid(intermediate, &status, 0); });
    if (n != static_cast<ssize_t>(sizeof rc)) rc = EIO;
    return rc == 0 ? Status() : Status::fromErrno(rc);
}

Status runAndCapture(const std::vector<std::string>& argv, CapturedRun& result, const ProcessOptions& options) {
    Result<Pipe> out = makePipe();
    if (!out) return out.status();
    Result<Pipe> err = makePipe();
    if (!err) return err.status();
    const UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ProcessOptions opts = options;
    opts.stdinFd = devNull.get();
    opts.stdoutFd = out->write.get();
    opts.stderrFd = err->write.get();
    Result<Process> process = Process::start(argv, opts);
    // The parent's write ends are closed on success and failure alike; otherwise the read ends
    // would never report end-of-file.
    out->write.reset();
    err->write.reset();
    if (!process) return process.status();
    result.out.clear();
    result.err.clear();
    UniqueFd* sources[2] = {&out->read, &err->read};
    pollfd fds[2] = {{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Both pipes are polled together so a child filling one while the other stays empty cannot
    // stall; a pipe leaves the set once its read returns 0 or fails, and poll skips negative
    // descriptors.
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (retryOnEintr([&] { return ::poll(fds, 2, -1); }) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = retryOnEintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                sources[i]->reset();
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // The program is reaped only after both pipes closed; the function returns success even when
    // the program failed, its outcome being in result.status.
    result.status = process->wait();
    return {};
}

}  // namespace platform
