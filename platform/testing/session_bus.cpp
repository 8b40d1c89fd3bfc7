/*
 * Runs dbus-daemon with the session configuration as a child process and takes the address it
 * prints on its standard output as the bus address. The destructor ends it with SIGTERM. The
 * constructor ends it itself when no address came.
 */
#include "platform/testing/session_bus.h"

#include <csignal>
#include <stdexcept>
#include <utility>

#include "platform/testing/reporting_server.h"
#include "platform/testing/signal_until_ended.h"

namespace kit_test {

SessionBus::SessionBus() {
    ReportingServer started =
        startReportingServer({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, 30000);
    daemon_ = std::move(started.process);
    output_ = std::move(started.output);
    address_ = std::move(started.report);
    // An empty report means no address line came. The daemon is ended here because ~SessionBus
    // does not run for an object whose constructor throws.
    if (address_.empty()) {
        signalUntilEnded(daemon_, SIGTERM);
        throw std::runtime_error("dbus-daemon named no address");
    }
}

SessionBus::~SessionBus() {
    if (daemon_.running()) signalUntilEnded(daemon_, SIGTERM);
}

std::string SessionBus::missingProgram() {
    for (const char* program : {"dbus-daemon", "dbus-send"})
        if (!onPath(program)) return program;
    // Empty: both programs were found.
    return std::string();
}

}  // namespace kit_test
