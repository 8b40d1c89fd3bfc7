// Telling the service manager about the service's state: the notification datagram protocol
// (NOTIFY_SOCKET: a path, or an abstract name after '@'; one datagram of "KEY=value" lines).
#pragma once

#include "platform/base/status.h"

#include <string_view>

namespace platform {

// Whether this process was started by the service manager (it set NOTIFY_SOCKET or
// INVOCATION_ID in our environment).
bool startedByServiceManager();

// Sends `state` (e.g. "READY=1", "STOPPING=1", "STATUS=...") to NOTIFY_SOCKET. Unavailable when
// there is no such socket, Failed when the datagram cannot be sent.
Status notifyServiceManager(std::string_view state);

}  // namespace platform
