// Registering a program as a system service: a systemd unit written into the unit directory and
// enabled with systemctl (started by argument vector, never through a shell). The systemctl path
// and the unit directory are settings read from the machine hive only (key Platform\Service,
// values SystemctlPath and UnitDirectory), so that tests can point them elsewhere. A process that
// acts on another system (platform/settings/system_root.h) registers the service there: the unit
// directory lies beneath that system's root, and the unit is enabled by its link in the
// directory of the target that wants it, with no service manager asked.
#pragma once

#include "platform/base/status.h"

#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kServiceSettingsKey = "Platform\\Service";
inline constexpr const char* kDefaultSystemctl = "/usr/bin/systemctl";
inline constexpr const char* kDefaultUnitDirectory = "/etc/systemd/system";

struct ServiceManagerSettings {
    std::string systemctl;
    std::string unitDirectory;
    // The unit directory is another system's: systemctl is not started; the unit is enabled and
    // disabled by its link alone.
    bool otherSystem = false;
};

// The settings in effect (defaults where the machine hive has none; another system's unit
// directory beneath its root).
ServiceManagerSettings serviceManagerSettings();

struct ServiceUnit {
    std::string unitName;  // "name.service"
    std::string description;
    std::vector<std::string> start;     // the service's argument vector
    std::vector<std::string> stopPost;  // run after the service has stopped (may be empty)
};

// What a failed registration is about. The Status of installService and uninstallService is
// Unavailable for Manager and Failed for the others; serviceStepOf() tells which.
enum class ServiceStep {
    None,     // no failure
    Manager,  // systemctl cannot be started or the manager refuses to reload
    Create,   // the unit cannot be written or enabled
    Open,     // the installed unit cannot be stopped or disabled
    Delete,   // the installed unit file cannot be removed
};
ServiceStep serviceStepOf(const Status& status);

// The unit file's text: started automatically (multi-user target), readiness by notification,
// stopped with SIGTERM. Empty when an argument holds a line end or a zero byte.
std::string renderServiceUnit(const ServiceUnit& unit);

bool isServiceInstalled(const std::string& unitName, const ServiceManagerSettings& settings);
// Writes the unit, reloads the manager and enables the unit. A unit of that name is replaced.
// For another system: writes the unit and links it from multi-user.target.wants beside it
// (made when missing), as systemctl enable would.
Status installService(const ServiceUnit& unit, const ServiceManagerSettings& settings);
// Stops and disables the unit, removes its file and reloads the manager; Ok when not installed.
// For another system: removes the link and the unit file.
Status uninstallService(const std::string& unitName, const ServiceManagerSettings& settings);

}  // namespace platform
