// The service's event log: the system log (syslog, facility daemon, informational), under the
// service's name.
#pragma once

#include <string>

namespace platform {

void writeEventLog(const std::string& source, const std::string& text);

}  // namespace platform
