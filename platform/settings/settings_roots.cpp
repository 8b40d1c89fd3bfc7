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

// The environment override, unless this process must not honour it (the service, and programs
// that run with raised privileges: secure_getenv gives nothing there) or acts on another system,
// whose hive is its own.
const char* environmentRoot() {
    if (g_service.load() || !systemRoot().empty()) return nullptr;
    const char* value = ::secure_getenv(kRootVariable);
    return (value && *value) ? value : nullptr;
}

}  // namespace

void markServiceProcess() { g_service = true; }

bool isServiceProcess() { return g_service.load(); }

SettingsRoots currentSettingsRoots() {
    std::lock_guard lock(g_mutex);
    if (g_explicit) return g_roots;
    if (const char* root = environmentRoot()) {
        const std::string base(root);
        return {base + "/machine", base + "/user"};
    }
    return {underSystemRoot(kDefaultMachineRoot), defaultUserRoot()};
}

void setSettingsRoots(const SettingsRoots& roots) {
    std::lock_guard lock(g_mutex);
    g_explicit = !(roots.machine.empty() && roots.user.empty());
    g_roots = roots;
}

bool settingsRootsOverridden() {
    std::lock_guard lock(g_mutex);
    return g_explicit || environmentRoot() != nullptr || !systemRoot().empty();
}

}  // namespace platform
