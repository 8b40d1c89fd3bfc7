// Named events shared between processes: auto-reset, binary, alive while any process holds them.
//
// An event is a FIFO in the events directory (VARNEL_EVENTS_DIR, else /run/varnel/events; the
// override is ignored by set-uid programs; a process that acts on another system has that system's
// /run/varnel/events, system_root.h). A handle is an open descriptor of that FIFO holding a
// shared flock; the event's state is one byte in the pipe (signalled) or none (not signalled).
// Because a pipe's contents live only while a descriptor is open, the state vanishes with the last
// holder, also when that holder is killed; a FIFO node left behind by a dead holder is detected
// (nobody holds its flock) and treated as absent. Create, open, set, reset and close are serialised
// between processes by an exclusive flock on the directory's lock file; a wait polls and takes the
// byte with a non-blocking read, so exactly one waiter wakes per set.
//
// Every member of the kit group may open the lock file and the events, so any of them can hold
// their locks. No call blocks on a lock: each is tried without blocking, again and again for at
// most kEventLockWaitMs from the call's start, after which the call fails with TimedOut.
//
// Events are mode 0660 with the kit group (setting, default "varnel"; where that group is missing,
// the owner's primary group); an event that only its creator may open and set is 0600.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The calls' failures: NotFound (open of an event that does not exist: no live holder),
// AccessDenied (the event or the events directory refuses this user), InvalidArgument (a name
// that is empty, too long, contains '/' or begins with '.'), TimedOut (another process held the
// directory's lock, or an exclusive lock on the event's node, for kEventLockWaitMs), or Failed
// with the errno.

// How long a call tries for a lock that another process holds, in milliseconds.
inline constexpr int kEventLockWaitMs = 5000;

// Who may open, set and wait on a new event.
enum class EventAccess {
    Group,      // 0660, the kit group
    OwnerOnly,  // 0600, only the creating user
};

class NamedEvent {
public:
    NamedEvent() noexcept = default;
    ~NamedEvent();  // closes
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Creates the event not signalled, or, when a live event of that name exists, opens it;
    // *existed (optional) tells which happened. Access applies only to a new event.
    static Status create(std::string_view name, NamedEvent& out, bool* existed = nullptr,
                         EventAccess access = EventAccess::Group);
    // Opens an existing event; NotFound when no live event has that name.
    static Status open(std::string_view name, NamedEvent& out);

    Status set();    // signalled; setting a signalled event changes nothing
    Status reset();  // not signalled
    // Gives up the handle. The event vanishes, with its state, when this was its last holder.
    // Nothing can fail here: without the directory's lock (after kEventLockWaitMs at most) the
    // descriptor still goes, and a node left behind reads as stale.
    void close();

    bool isOpen() const { return fd_.valid(); }
    const std::string& name() const { return name_; }
    int descriptor() const { return fd_.get(); }  // for the waits only

private:
    UniqueFd fd_;
    std::string name_;
    std::string directory_;  // the events directory the event was made or opened in
};

// Waits without time-out until one of the events is signalled, takes its signal (auto-reset) and
// returns its index; when several are signalled the lowest index wins. Failed when an event is
// not open or the wait fails.
Result<int> waitAny(std::span<NamedEvent* const> events);
// The same with a time-out in milliseconds (negative: none); TimedOut when it passes.
Result<int> waitAnyFor(std::span<NamedEvent* const> events, int timeoutMs);

// The events directory in use (created on first use).
std::string eventsDirectory();

}  // namespace platform
