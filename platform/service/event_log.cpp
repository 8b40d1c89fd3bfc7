/*
 * Each call opens the system log under source, with the process ID, on the daemon facility, writes
 * text at informational priority through "%s" so that percent signs stay literal, and closes the
 * log again.
 */
#include "platform/service/event_log.h"

#include <syslog.h>

namespace platform {

void writeEventLog(const std::string& source, const std::string& text) {
    ::openlog(source.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
    ::syslog(LOG_INFO, "%s", text.c_str());
    ::closelog();
}

}  // namespace platform
