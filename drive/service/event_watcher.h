// The watcher: the one place where the emulation drive is locked, unlocked and flushed, on the
// named events of drive_event_names.h. Runs on a thread of its own.
#pragma once

#include "drive/service/emulation_drive_volume.h"
#include "platform/events/named_event.h"

#include <functional>
#include <memory>

namespace drive {

// Reasons for ending (not reported anywhere; they tell a debugger why).
enum EndingReason : unsigned {
    kEndNoLetter = 1,
    kEndUnlockEventInUse = 2,
    kEndNoLaunchEvent = 3,
    kEndNoSucceededEvent = 4,
    kEndWaitFailed = 5,
};

class EventWatcher {
public:
    // Takes the volume it works on (the service gives it a RegistryDriveVolume).
    explicit EventWatcher(std::unique_ptr<RegistryDriveVolume> volume);
    virtual ~EventWatcher();

    // The whole run of the watcher thread: the failure-prediction step, the events, the watch.
    // `eventsReady` (optional) is called once the five events exist, before the first wait.
    void Run(const std::function<void()>& eventsReady = {});

    // No counterpart on Linux: the kernel runs no periodic failure-prediction polling of disks
    // that a service could switch off. Succeeds without doing anything.
    bool StopFailurePredictionPolling();
    bool CreateEvents();
    bool Watch();
    bool HandleLock();
    bool HandleUnlock();
    bool HandleFlush();
    bool HandleStop();
    bool CloseEvents();

    // Whether the run ended because "StopEmulationDrive" was signalled (not for another reason).
    bool StoppedOnRequest() const { return stoppedOnRequest_; }
    bool EventsCreated() const { return eventsCreated_; }
    RegistryDriveVolume& Volume() { return *volume_; }

private:
    // Opens the result event a tool made, sets it and closes it again; when it is missing or
    // cannot be set, the watcher ends for `reason`.
    bool SignalClient(const char* name, platform::NamedEvent& handle, EndingReason reason);

    platform::NamedEvent stop_;
    platform::NamedEvent sync_;
    platform::NamedEvent lock_;
    platform::NamedEvent lockFailed_;
    platform::NamedEvent launch_;  // while it is being set
    platform::NamedEvent unlock_;  // while the drive is locked
    platform::NamedEvent unlockFailed_;
    platform::NamedEvent succeeded_;  // while it is being set
    std::unique_ptr<RegistryDriveVolume> volume_;
    bool stopping_ = false;
    unsigned ending_ = 0;  // a reason word; non-zero ends the loop
    bool stopRan_ = false;
    bool stoppedOnRequest_ = false;
    bool eventsCreated_ = false;
};

}  // namespace drive
