#include "platform/settings/settings_store.h"

#include "platform/base/user_account.h"
#include "platform/settings/system_root.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kRootVariable = "VARNEL_REGISTRY_ROOT";
constexpr const char* kDefaultMachineRoot = "/etc/varnel/registry";

std::mutex g_mutex;
bool g_explicit = false;
SettingsRoots g_roots;
std::atomic<bool> g_service{false};

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const auto me = findUser(::getuid()); me && !me->home.empty()) return me->home;
    return "/";
}

std::string defaultUserRoot() {
    // XDG: only an absolute XDG_CONFIG_HOME counts.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/varnel/registry";
    }
    return homeDirectory() + "/.config/varnel/registry";
}

// The environment override of the hives' roots, unless this process acts on another system,
// whose hive is its own.
std::optional<std::string> environmentRoot() {
    if (!systemRoot().empty()) return std::nullopt;
    return environmentOverride(kRootVariable);
}

}  // namespace

void markServiceProcess() { g_service = true; }

std::optional<std::string> environmentOverride(const char* variable) {
    // Not in the service, nor in a program that runs with raised privileges: secure_getenv gives
    // nothing there.
    if (g_service.load()) return std::nullopt;
    const char* value = ::secure_getenv(variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool isServiceProcess() { return g_service.load(); }

SettingsRoots currentSettingsRoots() {
    std::lock_guard lock(g_mutex);
    if (g_explicit) return g_roots;
    if (const std::optional<std::string> base = environmentRoot()) return {*base + "/machine", *base + "/user"};
    return {underSystemRoot(kDefaultMachineRoot), defaultUserRoot()};
}

void setSettingsRoots(const SettingsRoots& roots) {
    std::lock_guard lock(g_mutex);
    g_explicit = !(roots.machine.empty() && roots.user.empty());
    g_roots = roots;
}

bool settingsRootsOverridden() {
    std::lock_guard lock(g_mutex);
    return g_explicit || environmentRoot().has_value() || !systemRoot().empty();
}

}  // namespace platform
