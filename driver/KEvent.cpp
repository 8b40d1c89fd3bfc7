/*
 * Emulates a kernel event with a mutex and a condition variable: state_ is the signal, Wait blocks
 * until it is set or a time-out passes, and Set wakes one waiter of a synchronisation event or all
 * waiters of a notification event. A notification event stays set until Reset or Initialize.
 */
#include "driver/KEvent.h"

#include <chrono>

namespace usb2ykw {

void CKEvent::Initialize(EVENT_TYPE type, bool state) {
    std::lock_guard lock(mutex_);
    type_ = type;
    state_ = state;
    initialized_ = true;
}

NTSTATUS CKEvent::Wait(const std::int64_t* timeout) {
    std::unique_lock lock(mutex_);
    if (timeout == nullptr) {
        changed_.wait(lock, [this] { return state_; });
    } else {
        // The sign is dropped and 100 ns units become microseconds: -50,000,000 waits 5 seconds.
        const std::int64_t units = *timeout < 0 ? -*timeout : *timeout;
        const auto limit = std::chrono::microseconds(units / 10);
        if (!changed_.wait_for(lock, limit, [this] { return state_; })) return STATUS_TIMEOUT;
    }
    if (type_ == SynchronizationEvent) state_ = false;
    return STATUS_SUCCESS;
}

long CKEvent::Set() {
    std::lock_guard lock(mutex_);
    const long previous = state_ ? 1 : 0;
    state_ = true;
    if (type_ == SynchronizationEvent) {
        changed_.notify_one();
    } else {
        changed_.notify_all();
    }
    return previous;
}

void CKEvent::Reset() {
    std::lock_guard lock(mutex_);
    state_ = false;
}

}  // namespace usb2ykw
