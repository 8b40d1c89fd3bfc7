// A program timed as a user runs it: a fresh process, from its start to its end, with the peak
// resident memory of that one process; and the end of a benchmark whose side failed.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct FreshRun {
    bool ok = false;  // started, and ended with exit code 0
    double seconds = 0;
    long peakKiB = 0;  // of this process alone
    std::string failure;
};

// Runs argv (found on PATH when argv[0] has no '/') with the variables added to the environment,
// its standard output on `out` ("" = /dev/null), standard input and error on /dev/null.
inline FreshRun RunFresh(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment = {},
                         const std::string& out = std::string()) {
    FreshRun run;
    std::vector<char*> args;
    args.reserve(argv.size());
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's environment is made here: after the fork only exec-safe calls are made.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& added : environment) replaced = replaced || added.first == name;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    envp.reserve(variables.size());
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int output = out.empty() ? null : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(output, 1);
        ::dup2(null, 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    const bool waited = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        run.failure =
            argv.front() + (!waited             ? std::string(" could not be started")
                            : WIFEXITED(status) ? " ended with exit code " + std::to_string(WEXITSTATUS(status))
                                                : std::string(" was ended by a signal"));
    }
    return run;
}

// A side of the benchmark failed: no figure is printed, the benchmark ends with exit code 1.
[[noreturn]] inline void FailBenchmark(const std::string& why) {
    std::printf("error: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): the benchmark runs no thread of its own
}

}  // namespace bench
