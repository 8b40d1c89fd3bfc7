// Starts one side of a benchmark and tells the runner how it ended, how long it ran and the most
// memory it held. The runner starts every side through this small program, which is built without
// the sanitizers: a process begins with the memory of the process that forked it and the system
// counts that into its peak, so a side forked by the runner itself would be charged with the
// runner's size (tens of megabytes in a sanitizer build).
//
// Usage: support_side_launcher REPORT PROGRAM [ARGUMENT...]
// PROGRAM is looked up in PATH when it holds no '/'; it inherits this program's standard streams,
// environment and working directory. REPORT (created, or emptied) receives one line:
//   ended exited CODE PEAK_KIB SECONDS     or     ended signalled SIGNAL PEAK_KIB SECONDS
//   unstarted ERRNO                        when PROGRAM could not be run
// The launcher ends with 0 once the report is written, else with 125.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kLauncherFailed = 125;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Reads the errno the child sends when its exec failed; 0 when the exec closed the pipe.
int ExecError(int fd) {
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

bool WriteReport(int fd, const char* text, int length) {
    for (int done = 0; done < length;) {
        const ssize_t wrote = write(fd, text + done, static_cast<size_t>(length - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<int>(wrote);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARGUMENT...]\n", argv[0]);
        return kLauncherFailed;
    }
    const int report = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int execPipe[2];
    if (report < 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
        std::perror(argv[1]);
        return kLauncherFailed;
    }

    const double start = Now();
    const pid_t side = fork();
    if (side < 0) {
        std::perror("fork");
        return kLauncherFailed;
    }
    if (side == 0) {
        close(execPipe[0]);
        execvp(argv[2], argv + 2);
        const int error = errno;
        (void)!write(execPipe[1], &error, sizeof error);
        _exit(127);
    }
    close(execPipe[1]);
    const int execError = ExecError(execPipe[0]);
    close(execPipe[0]);

    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    do {
        ended = wait4(side, &status, 0, &usage);
    } while (ended < 0 && errno == EINTR);
    const double seconds = Now() - start;
    if (ended != side) {
        std::perror("wait4");
        return kLauncherFailed;
    }

    char line[128];
    int length = 0;
    if (execError != 0)
        length = std::snprintf(line, sizeof line, "unstarted %d\n", execError);
    else if (WIFSIGNALED(status))
        length = std::snprintf(line, sizeof line, "ended signalled %d %ld %.9f\n", WTERMSIG(status), usage.ru_maxrss,
                               seconds);
    else
        length = std::snprintf(line, sizeof line, "ended exited %d %ld %.9f\n", WEXITSTATUS(status), usage.ru_maxrss,
                               seconds);
    if (length <= 0 || !WriteReport(report, line, length) || close(report) != 0) {
        std::perror(argv[1]);
        return kLauncherFailed;
    }
    return 0;
}
