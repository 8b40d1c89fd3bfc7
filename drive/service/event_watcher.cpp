#include "drive/service/event_watcher.h"

#include "drive/service/drive_event_names.h"

namespace drive {

using platform::EventAccess;
using platform::NamedEvent;
using platform::StatusCode;

EventWatcher::EventWatcher(std::unique_ptr<RegistryDriveVolume> volume) : volume_(std::move(volume)) {}

EventWatcher::~EventWatcher() = default;

void EventWatcher::Run(const std::function<void()>& eventsReady) {
    stopping_ = false;
    ending_ = 0;
    if (!StopFailurePredictionPolling()) return;
    if (!CreateEvents()) {
        CloseEvents();
        return;
    }
    eventsCreated_ = true;
    if (eventsReady) eventsReady();
    Watch();
}

bool EventWatcher::StopFailurePredictionPolling() { return true; }

bool EventWatcher::CreateEvents() {
    // Every account of the kit group may open, wait on, set and reset them, except the stop
    // event, which only the service's own user may touch.
    struct Made {
        NamedEvent* event;
        const char* name;
        EventAccess access;
    };
    const Made events[] = {
        {&lock_, kLockEvent, EventAccess::Group},
        {&sync_, kSyncEvent, EventAccess::Group},
        {&stop_, kStopEvent, EventAccess::OwnerOnly},
        {&lockFailed_, kLockFailedEvent, EventAccess::Group},
        {&unlockFailed_, kUnlockFailedEvent, EventAccess::Group},
    };
    bool result = true;
    for (const Made& m : events) {
        bool existed = false;
        // Another copy of the service, or a client still holding the name, owns it: no watcher.
        if (NamedEvent::create(m.name, *m.event, &existed, m.access) != StatusCode::Ok || existed) {
            result = false;
        }
    }
    return result;
}

bool EventWatcher::Watch() {
    for (;;) {
        NamedEvent* mainWait[] = {&lock_, &sync_, &stop_};
        const int woke = platform::waitAny(mainWait).valueOr(-1);
        if (woke == 1) {
            HandleFlush();
            if (ending_ != 0) break;
            continue;
        }
        if (woke == 0) {
            // Should the answer not get through, Pinvol waits until it is stopped, as it does for a
            // watcher that has ended.
            if (!HandleLock()) platform::ignoreStatus(lockFailed_.set());
        } else if (woke == 2) {
            stoppedOnRequest_ = true;
            HandleStop();
        } else {
            ending_ = kEndWaitFailed;
        }
        if (ending_ != 0) break;
        if (volume_->IsLocked()) {
            NamedEvent* lockedWait[] = {&unlock_, &stop_};
            const int r = platform::waitAny(lockedWait).valueOr(-1);
            if (r == 0) {
                if (!HandleUnlock()) platform::ignoreStatus(unlockFailed_.set());  // as for the lock
            } else if (r == 1) {
                stoppedOnRequest_ = true;
                HandleStop();
            } else {
                ending_ = kEndWaitFailed;
            }
        }
        if (ending_ != 0 || stopping_) break;
    }
    if (!stopRan_) HandleStop();
    return true;
}

bool EventWatcher::HandleFlush() {
    // Requests that came in meanwhile are served by this flush; should the reset fail, one of them
    // brings one flush more.
    platform::ignoreStatus(sync_.reset());
    if (!volume_->ReadLetterFromRegistry()) {
        ending_ = kEndNoLetter;
        return false;
    }
    return volume_->Flush();
}

bool EventWatcher::HandleLock() {
    if (!volume_->ReadLetterFromRegistry()) {
        ending_ = kEndNoLetter;
        return false;
    }
    if (!volume_->Lock()) return false;
    bool result = true;
    bool existed = false;
    if (NamedEvent::create(kUnlockEvent, unlock_, &existed, EventAccess::Group) != StatusCode::Ok || existed) {
        ending_ = kEndUnlockEventInUse;
        result = false;
    }
    if (!SignalClient(kLockLaunchEvent, launch_, kEndNoLaunchEvent)) result = false;
    return result;
}

bool EventWatcher::HandleUnlock() {
    if (!volume_->Unlock()) return false;
    // Only now: while this event exists the drive counts as locked, which it stays when the
    // unlock fails.
    unlock_.close();
    return SignalClient(kUnlockSucceededEvent, succeeded_, kEndNoSucceededEvent);
}

bool EventWatcher::SignalClient(const char* name, NamedEvent& handle, EndingReason reason) {
    // A tool that made the event waits on it; a missing event means nobody waits for the answer.
    const bool ok = NamedEvent::open(name, handle) == StatusCode::Ok && handle.set() == StatusCode::Ok;
    handle.close();
    if (!ok) ending_ = reason;
    return ok;
}

bool EventWatcher::HandleStop() {
    stopRan_ = true;
    stopping_ = true;
    if (volume_->IsLocked()) HandleUnlock();
    return CloseEvents();
}

bool EventWatcher::CloseEvents() {
    for (NamedEvent* e : {&lock_, &sync_, &stop_, &lockFailed_, &unlockFailed_}) e->close();
    return true;
}

}  // namespace drive
