// CKEvent: the kernel event the transfer engine waits on for a completion.
#pragma once

#include "driver/ntstatus.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace usb2ykw {

enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };

class CKEvent {
public:
    CKEvent() = default;
    virtual ~CKEvent() {}
    CKEvent(const CKEvent&) = delete;
    CKEvent& operator=(const CKEvent&) = delete;

    // (Re)initialises the event with the given type and state.
    void Initialize(EVENT_TYPE type, bool state);
    bool IsInitialized() const { return initialized_; }

    // Waits until the event is signalled: STATUS_SUCCESS, or STATUS_TIMEOUT when `timeout`
    // (in 100 ns units; negative: relative, as the driver gives it) passed first. A null
    // time-out waits without limit. A synchronisation event is reset by the wait it ends.
    NTSTATUS Wait(const std::int64_t* timeout = nullptr);

    // Signals the event; returns its previous state (0 or 1).
    long Set();
    void Reset();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    EVENT_TYPE type_ = NotificationEvent;
    bool state_ = false;
    bool initialized_ = false;
};

}  // namespace usb2ykw
