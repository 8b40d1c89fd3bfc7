#include "drive/service/volsentry_module.h"

#include "drive/service/drive_event_names.h"
#include "drive/service/event_watcher.h"
#include "platform/events/named_event.h"
#include "platform/module/module.h"
#include "platform/module/string_table.h"
#include "platform/service/event_log.h"
#include "platform/service/service_control.h"
#include "platform/service/service_notify.h"
#include "platform/service/service_registration.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"
#include "platform/text/ascii.h"
#include "platform/volume/drive_volume.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace drive {

namespace {

// How long the stop control gives the watcher to unlock the drive and end.
constexpr auto kWatcherGrace = std::chrono::milliseconds(200);

void showMessage(const char* text) {
    // A registration runs from an installer's terminal: the message box becomes a line on
    // standard error.
    std::fprintf(stderr, "%s\n", text);
}

const char* resultText(const platform::Status& status) {
    switch (platform::serviceStepOf(status)) {
        case platform::ServiceStep::Manager: return "Couldn't open service manager";
        case platform::ServiceStep::Create: return "Couldn't create service";
        case platform::ServiceStep::Open: return "Couldn't open service";
        case platform::ServiceStep::Delete: return "Service could not be deleted";
        case platform::ServiceStep::None: break;
    }
    return nullptr;
}

}  // namespace

bool CommandLineEndsWithSwitch(const std::string& commandLine, const char* word) {
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if ((commandLine[i] == '-' || commandLine[i] == '/') &&
            platform::ascii::equalIgnoringCase(commandLine.substr(i + 1), word)) {
            return true;
        }
    }
    return false;
}

void VolsentryModule::Init() {
    serviceMode_ = true;
    if (platform::ownStringTable().load(IDS_SERVICENAME, serviceName_, sizeof serviceName_) == 0) {
        std::snprintf(serviceName_, sizeof serviceName_, "%s", "Emulation Drive");
    }
    programPath_ = platform::programPath();
}

std::string VolsentryModule::UnitName() const {
    std::string name;
    for (const char* p = serviceName_; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name += std::isalnum(c) ? platform::ascii::toLower(static_cast<char>(c)) : '-';
    }
    return name + ".service";
}

int VolsentryModule::Main(const std::vector<std::string>& args) {
    Init();
    std::string commandLine;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) commandLine += ' ';
        commandLine += args[i];
    }
    if (CommandLineEndsWithSwitch(commandLine, "UnregServer")) return UnregisterServer();
    if (CommandLineEndsWithSwitch(commandLine, "RegServer")) return RegisterServer();
    if (CommandLineEndsWithSwitch(commandLine, "Recover")) return Recover();
    serviceWord_ = CommandLineEndsWithSwitch(commandLine, "Service");

    if (!IsInstalled()) return kExitNotRegistered;
    serviceMode_ = true;
    return Start();
}

int VolsentryModule::RegisterServer() {
    if (!Uninstall()) return kExitFailed;  // an installed service is stopped and removed first
    return Install() ? 0 : kExitFailed;
}

int VolsentryModule::UnregisterServer() { return Uninstall() ? 0 : kExitFailed; }

bool VolsentryModule::IsInstalled() {
    return platform::isServiceInstalled(UnitName(), platform::serviceManagerSettings());
}

bool VolsentryModule::Install() {
    const auto settings = platform::serviceManagerSettings();
    if (platform::isServiceInstalled(UnitName(), settings)) return true;
    // The unit names the program as the system it is registered on sees it.
    const std::string program = platform::withinSystemRoot(programPath_);
    if (program.empty()) {
        std::fprintf(stderr, "%s does not lie below the system root %s\n", programPath_.c_str(),
                     platform::systemRoot().c_str());
        showMessage("Couldn't create service");
        return false;
    }
    platform::ServiceUnit unit;
    unit.unitName = UnitName();
    unit.description = serviceName_;
    unit.start = {program, "-Service"};
    unit.stopPost = {program, "-Recover"};
    const platform::Status r = platform::installService(unit, settings);
    if (!r) {
        showMessage(resultText(r));
        return false;
    }
    return true;
}

bool VolsentryModule::Uninstall() {
    const platform::Status r = platform::uninstallService(UnitName(), platform::serviceManagerSettings());
    if (!r) {
        showMessage(resultText(r));
        return false;
    }
    return true;
}

int VolsentryModule::Start() {
    if (serviceMode_ && serviceWord_ && platform::startedByServiceManager()) return ServiceMain();
    serviceMode_ = false;
    return Run();
}

int VolsentryModule::ServiceMain() {
    platform::markServiceProcess();
    // Before any thread starts, so that SIGTERM reaches only the control below.
    platform::ServiceControl control;
    if (!control.ok()) {
        LogEvent("Handler not installed");
        return kExitFailed;
    }

    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false;
        bool ended = false;
        bool stoppedOnRequest = false;
    };
    // Shared with the watcher thread, which holds it as long as it runs: it may outlive this
    // function when the process ends without waiting for it (see below).
    const auto shared = std::make_shared<Shared>();

    std::thread watcher;
    try {
        watcher = std::thread([this, shared, &control] {
            auto volume = std::make_unique<RegistryDriveVolume>();
            volume->SetRetryQuestion([this] {
                // No desktop to ask on: the question is logged and answered with Cancel.
                LogEvent("Emulation drive could not be locked");
                return false;
            });
            EventWatcher w(std::move(volume));
            w.Run([shared, &control] {
                {
                    std::lock_guard lock(shared->mutex);
                    shared->ready = true;
                }
                control.post();
            });
            {
                std::lock_guard lock(shared->mutex);
                shared->ended = true;
                shared->stoppedOnRequest = w.StoppedOnRequest();
            }
            shared->changed.notify_all();
            control.post();
        });
    } catch (const std::system_error&) {
        LogEvent("Event Watcher Thread failed to spawn");
        return kExitFailed;
    }

    bool announced = false;
    for (;;) {
        const platform::ServiceControl::Wake wake = control.wait();
        if (wake == platform::ServiceControl::Wake::Posted) {
            std::unique_lock lock(shared->mutex);
            if (shared->ended) {
                const bool ready = shared->ready;
                const bool requested = shared->stoppedOnRequest;
                lock.unlock();
                watcher.join();
                if (!ready) {
                    LogEvent("Event Watcher Thread failed to spawn");
                    return kExitFailed;
                }
                if (requested) {
                    platform::ignoreStatus(platform::notifyServiceManager("STOPPING=1"));  // it stops all the same
                    return 0;
                }
                LogEvent("Event Watcher Thread ended");
                return kExitFailed;
            }
            if (shared->ready && !announced) {
                lock.unlock();
                // Ready only now that the events exist. A unit that waits for the notice and does not
                // get it fails its start after its time-out, and systemd logs that.
                platform::ignoreStatus(platform::notifyServiceManager("READY=1"));
                announced = true;
            }
            continue;
        }
        if (wake == platform::ServiceControl::Wake::Failed) {
            LogEvent("Handler not installed");
            watcher.detach();
            std::fflush(nullptr);
            std::quick_exit(kExitFailed);
        }
        break;  // the stop control
    }

    platform::ignoreStatus(platform::notifyServiceManager("STOPPING=1"));
    platform::NamedEvent stop;
    if (platform::NamedEvent::open(kStopEvent, stop) == platform::StatusCode::Ok) {
        // A watcher that misses the stop is left behind after the grace below, as a busy one is.
        platform::ignoreStatus(stop.set());
        stop.close();
    }
    std::unique_lock lock(shared->mutex);
    if (shared->changed.wait_for(lock, kWatcherGrace, [&shared] { return shared->ended; })) {
        lock.unlock();
        watcher.join();
        return 0;
    }
    // The watcher is still busy (a lock being retried): the process ends without it. A drive
    // left read-only is put back by the -Recover step that follows every stop.
    lock.unlock();
    watcher.detach();
    std::fflush(nullptr);
    std::quick_exit(0);
}

int VolsentryModule::Run() {
    // Registered but not started by the service manager: no watcher; runs until it is stopped.
    platform::ServiceControl control;
    while (control.wait() == platform::ServiceControl::Wake::Posted) {
    }
    return 0;
}

int VolsentryModule::Recover() { return platform::recoverDriveVolume() == platform::StatusCode::Ok ? 0 : kExitFailed; }

void VolsentryModule::LogEvent(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (serviceMode_) {
        platform::writeEventLog(serviceName_, text);
    } else {
        std::printf("%s\n", text);
    }
}

}  // namespace drive
