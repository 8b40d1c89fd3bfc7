/*
 * Starts a server with its standard output on a pipe and reads its first line within a bound;
 * onPath runs which to check whether a program is found.
 */
#include "platform/testing/reporting_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "platform/testing/wait_until.h"

namespace kit_test {

ReportingServer startReportingServer(const std::vector<std::string>& argv, int boundMs) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    platform::UniqueFd reportRead(ends[0]);
    platform::UniqueFd reportWrite(ends[1]);
    const platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    platform::ProcessOptions options;
    options.searchPath = true;
    options.stdoutFd = reportWrite.get();
    options.stderrFd = quiet.get();
    auto started = platform::Process::start(argv, options);
    // While this process keeps the write end open, the read end never reaches end of file, even
    // when the server exits without writing.
    reportWrite.reset();  // the server holds its own copy
    if (!started) throw std::runtime_error(argv.front() + " cannot be started (scripts/setup.sh installs it)");
    ReportingServer server{std::move(*started), std::move(reportRead), std::string()};
    server.report = readLineWithin(server.output.get(), boundMs);
    return server;
}

bool onPath(const std::string& program) {
    platform::ProcessOptions options;
    options.searchPath = true;
    platform::CapturedRun run;
    // A result of true needs both a started run and a successful exit of which.
    return platform::runAndCapture({"which", program}, run, options) && run.status.success();
}

}  // namespace kit_test
