// The system the kit's programs act on: the running system, or another one whose root directory
// is elsewhere, as when a Debian package is installed there from outside
// (dpkg --root=DIR --force-script-chrootless). The package's maintainer scripts name that root in
// VARNEL_SYSTEM_ROOT for the programs they run. The variable is honoured where
// VARNEL_REGISTRY_ROOT is: not in the service (markServiceProcess) and not in a set-user-id or
// set-group-id program.
//
// Under another root the machine hive, the service's unit and the named events are those of that
// system, beneath its root (VARNEL_REGISTRY_ROOT and VARNEL_EVENTS_DIR do not move them), no
// service manager is asked, and a path the machine hive records (the installation path) is a
// path of that system, which underSystemRoot() turns into one this process can open.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kSystemRootVariable = "VARNEL_SYSTEM_ROOT";

// Empty for the running system; else the other root as an absolute path with its links resolved
// and no trailing slash (a relative value is taken from the current directory; "/" is the running
// system).
std::string systemRoot();

// An absolute path of the system acted on, as this process reaches it: the same path for the
// running system, else the path beneath the root.
std::string underSystemRoot(std::string_view systemPath);

// A path of this process (absolute, links resolved) as the system acted on sees it: the same path
// for the running system; else the part beneath the root ("/" for the root itself), or empty
// when the path does not lie beneath it.
std::string withinSystemRoot(std::string_view path);

}  // namespace platform
