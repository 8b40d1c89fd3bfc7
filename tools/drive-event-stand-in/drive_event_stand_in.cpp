// A stand-in for the emulation drive service's watcher, for tests and the demo on machines
// without the service: it creates the flush event "SyncEmulationDrive", reports every flush
// request on standard output, and ends when "StopEmulationDrive" is set or on SIGTERM.
#include <cstdio>

#include "platform/events/named_event.h"

int main() {
    platform::NamedEvent sync, stop;
    if (platform::NamedEvent::create("SyncEmulationDrive", sync) != platform::StatusCode::Ok ||
        platform::NamedEvent::create("StopEmulationDrive", stop) != platform::StatusCode::Ok) {
        std::fprintf(stderr, "drive_event_stand_in: cannot create the drive events in %s\n",
                     platform::eventsDirectory().c_str());
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    platform::NamedEvent* events[] = {&sync, &stop};
    while (true) {
        const int which = platform::waitAny(events).valueOr(-1);
        if (which != 0) return which == 1 ? 0 : 1;
        std::printf("flush requested\n");
        std::fflush(stdout);
    }
}
