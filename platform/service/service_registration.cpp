/*
 * Writes systemd unit files and registers or removes them. The settings come from the machine
 * hive, with defaults. renderServiceUnit builds the unit text, escaping the description and
 * quoting each Exec argument. installService writes the file atomically, then either links it from
 * multi-user.target.wants for another system or runs systemctl daemon-reload and enable, removing
 * the file again when a later step fails. uninstallService undoes these steps in reverse order.
 * Each failure carries its step as the Status message, which serviceStepOf reads back.
 */
#include "platform/service/service_registration.h"

#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"
#include "platform/tmpfile/atomic_replace.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The target that wants the kit's units, and the directory of its links beside the units.
constexpr const char* kWantedBy = "multi-user.target";
constexpr const char* kWantsDirectory = "multi-user.target.wants";

// A failed read or an empty stored value both give the fallback.
std::string setting(const char* name, const char* fallback) {
    SettingsStore store;
    std::string value;
    if (store.readString(Hive::Machine, kServiceSettingsKey, name, value, 4096) == StatusCode::Ok && !value.empty()) {
        return value;
    }
    return fallback;
}

// One argument of an Exec line: quoted, with the manager's escapes and specifiers neutralised.
bool quoteArgument(const std::string& arg, std::string& out) {
    out += '"';
    for (char c : arg) {
        switch (c) {
            case '\n':
            case '\r':
            // A line end or zero byte cannot be carried in a unit line, so the argument is refused
            // and the partly written out is discarded by the caller. For example, a%b"c becomes
            // "a%%b\"c", and $ is doubled so that no variable is expanded.
            case '\0': return false;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '%': out += "%%"; break;
            case '$': out += "$$"; break;
            default: out += c;
        }
    }
    out += '"';
    return true;
}

bool execLine(const char* key, const std::vector<std::string>& argv, std::string& out) {
    // An empty vector writes no line and succeeds, which is what lets ExecStopPost be optional.
    // Arguments are separated by single spaces, as in ExecStart="/usr/bin/d" "-x".
    if (argv.empty()) return true;
    out += key;
    out += '=';
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) out += ' ';
        if (!quoteArgument(argv[i], out)) return false;
    }
    out += '\n';
    return true;
}

// systemctl becomes argv[0]. started tells whether the process ran at all, while the result also
// needs a successful exit; callers use started to tell a Manager failure from a refused command.
bool runSystemctl(const ServiceManagerSettings& settings, std::vector<std::string> args, bool& started) {
    args.insert(args.begin(), settings.systemctl);
    CapturedRun run;
    started = runAndCapture(args, run).ok();
    return started && run.status.success();
}

std::string unitPath(const std::string& unitName, const ServiceManagerSettings& settings) {
    return settings.unitDirectory + "/" + unitName;
}

// Refuses names that contain a slash, start with a dot (including "." and "..") or hold a line
// end.
bool validUnitName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.front() != '.' &&
           name.find('\n') == std::string::npos;
}

std::string wantsLink(const std::string& unitName, const ServiceManagerSettings& settings) {
    return settings.unitDirectory + "/" + kWantsDirectory + "/" + unitName;
}

// Enables a unit of another system as systemctl enable does there: a link to it from the wanting
// target's directory, relative so that it holds seen from either side of the root. A link of
// that name is replaced; anything else there is left alone and refused.
int linkUnit(const std::string& unitName, const ServiceManagerSettings& settings) {
    const std::string wants = settings.unitDirectory + "/" + kWantsDirectory;
    // An existing directory is fine, but lstat then rejects a symlink or a file in its place with
    // ENOTDIR.
    if (::mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    struct stat st {};
    if (::lstat(wants.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    const std::string link = wantsLink(unitName, settings);
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return EEXIST;
        if (::unlink(link.c_str()) != 0) return errno;
    }
    // "../name.service" resolves from the wants directory to the unit beside it, whether seen
    // beneath the root or from inside that system.
    return ::symlink(("../" + unitName).c_str(), link.c_str()) == 0 ? 0 : errno;
}

// The message holds the step's word, which is all that serviceStepOf checks; error is 0 when no
// errno applies, and None gives Ok.
Status failedAt(ServiceStep step, int error = 0) {
    switch (step) {
        case ServiceStep::Manager: return Status(StatusCode::Unavailable, error, "manager");
        case ServiceStep::Create: return Status(StatusCode::Failed, error, "create");
        case ServiceStep::Open: return Status(StatusCode::Failed, error, "open");
        case ServiceStep::Delete: return Status(StatusCode::Failed, error, "delete");
        case ServiceStep::None: break;
    }
    return {};
}

}  // namespace

ServiceStep serviceStepOf(const Status& status) {
    if (status.ok()) return ServiceStep::None;
    const std::string& step = status.message();
    if (step == "create") return ServiceStep::Create;
    if (step == "open") return ServiceStep::Open;
    if (step == "delete") return ServiceStep::Delete;
    // Any other failure, including the "manager" one, counts as Manager.
    return ServiceStep::Manager;
}

ServiceManagerSettings serviceManagerSettings() {
    // Another system's settings name its own places, as that system sees them.
    return {setting("SystemctlPath", kDefaultSystemctl),
            underSystemRoot(setting("UnitDirectory", kDefaultUnitDirectory)), !systemRoot().empty()};
}

std::string renderServiceUnit(const ServiceUnit& unit) {
    std::string text = "[Unit]\nDescription=";
    for (char c : unit.description) {
        if (c == '\n' || c == '\r' || c == '\0') return {};
        // Percent signs are doubled; a line end or zero byte makes the whole unit empty, which
        // installService treats as refused.
        text += c == '%' ? std::string("%%") : std::string(1, c);
    }
    text += "\nAfter=local-fs.target\n\n[Service]\nType=notify\n";
    // A unit without a start vector, or with an argument that quoteArgument refuses, renders as
    // empty.
    if (unit.start.empty() || !execLine("ExecStart", unit.start, text) ||
        !execLine("ExecStopPost", unit.stopPost, text)) {
        return {};
    }
    text += "KillSignal=SIGTERM\n\n[Install]\nWantedBy=";
    text += kWantedBy;
    text += '\n';
    return text;
}

bool isServiceInstalled(const std::string& unitName, const ServiceManagerSettings& settings) {
    struct stat st {};
    return validUnitName(unitName) && ::stat(unitPath(unitName, settings).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status installService(const ServiceUnit& unit, const ServiceManagerSettings& settings) {
    const std::string text = renderServiceUnit(unit);
    // An invalid name or refused text is a Create failure with no errno.
    if (!validUnitName(unit.unitName) || text.empty()) return failedAt(ServiceStep::Create);
    const std::string path = unitPath(unit.unitName, settings);
    if (const Status written = atomicReplace(path, text, ReplaceOptions::withMode(0644)); !written) {
        return failedAt(ServiceStep::Create, written.errorNumber());
    }
    if (settings.otherSystem) {
        // A failed link removes the written file, so that isServiceInstalled does not report a
        // unit that is not enabled.
        if (const int error = linkUnit(unit.unitName, settings); error != 0) {
            ::unlink(path.c_str());
            return failedAt(ServiceStep::Create, error);
        }
        return {};
    }
    bool started = false;
    // A failed reload is reported as Manager, whatever its cause.
    if (!runSystemctl(settings, {"daemon-reload"}, started)) {
        ::unlink(path.c_str());
        return failedAt(ServiceStep::Manager);
    }
    if (!runSystemctl(settings, {"enable", unit.unitName}, started)) {
        ::unlink(path.c_str());
        // The reload makes the manager forget the removed file, and its result is ignored; enable
        // refused by a running systemctl is Create, and one that could not start is Manager.
        runSystemctl(settings, {"daemon-reload"}, started);
        return failedAt(started ? ServiceStep::Create : ServiceStep::Manager);
    }
    return {};
}

Status uninstallService(const std::string& unitName, const ServiceManagerSettings& settings) {
    // An invalid name or a missing file counts as not installed, which is Ok.
    if (!isServiceInstalled(unitName, settings)) return {};
    if (settings.otherSystem) {
        const std::string link = wantsLink(unitName, settings);
        struct stat st {};
        // The link is removed only when it is a symlink; a missing link is fine, and a failed
        // unlink is Open.
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(link.c_str()) != 0) {
            return failedAt(ServiceStep::Open, errno);
        }
        if (::unlink(unitPath(unitName, settings).c_str()) != 0) return failedAt(ServiceStep::Delete, errno);
        return {};
    }
    bool started = false;
    // Only whether systemctl could start matters here.
    runSystemctl(settings, {"stop", unitName}, started);  // a unit that is not running is fine
    if (!started) return failedAt(ServiceStep::Manager);
    if (!runSystemctl(settings, {"disable", unitName}, started)) {
        return failedAt(started ? ServiceStep::Open : ServiceStep::Manager);
    }
    if (::unlink(unitPath(unitName, settings).c_str()) != 0) return failedAt(ServiceStep::Delete, errno);
    // The file is already gone, so the result of the reload is ignored.
    runSystemctl(settings, {"daemon-reload"}, started);
    return {};
}

}  // namespace platform
