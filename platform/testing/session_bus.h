// A desktop session's message bus for programs started under a test's X server: dbus-daemon with
// the session configuration, for as long as the object lives. A user's desktop session has one; a
// bare X server has none, and a GUI program that finds no bus tries to start one of its own first.
#pragma once

#include <string>
#include <utility>

#include "platform/base/unique_fd.h"
#include "platform/process/process.h"

namespace kit_test {

class SessionBus {
public:
    // Starts the bus and waits until it names its address; throws std::runtime_error when it
    // cannot be started or names none.
    SessionBus();
    ~SessionBus();  // ends the bus
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The first program a bus and its tests need that is not on PATH (dbus-daemon, dbus-send);
    // empty when both are there.
    static std::string missingProgram();

    const std::string& address() const { return address_; }
    // DBUS_SESSION_BUS_ADDRESS for a program started on this bus.
    std::pair<std::string, std::string> environment() const { return {"DBUS_SESSION_BUS_ADDRESS", address_}; }

private:
    platform::Process daemon_;
    platform::UniqueFd output_;
    std::string address_;
};

}  // namespace kit_test
