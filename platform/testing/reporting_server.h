// A server that names where it listens on its standard output (Xvfb its display number,
// dbus-daemon its address), started for a test or a benchmark.
#pragma once

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/process/process.h"

namespace kit_test {

struct ReportingServer {
    platform::Process process;
    // The read end of its standard output, kept open while the server lives: a server that
    // writes there again does not meet a closed pipe.
    platform::UniqueFd output;
    // The first line it wrote, without its line feed; empty when no whole line came in time (the
    // server is left running, for the caller to end).
    std::string report;
};

// Starts `argv` (its program searched on PATH) with its standard output on a pipe and its standard
// error on /dev/null, and reads the first line it writes within about `boundMs`. Throws
// std::runtime_error when the program cannot be started.
ReportingServer startReportingServer(const std::vector<std::string>& argv, int boundMs);

// The program is on PATH.
bool onPath(const std::string& program);

}  // namespace kit_test
