// Syncvol: asks the emulation drive service to flush the drive; does not wait. Always ends with 0.
#include "drive/service/drive_event_names.h"
#include "platform/events/named_event.h"

#include <cstdio>
#include <cstring>

using platform::EventStatus;
using platform::NamedEvent;

namespace {

constexpr const char* kTool = "Syncvol";

void report(const char* what) {
    const int error = platform::lastEventError();
    std::printf("%s: %s\n", kTool, what);
    if (error != 0) std::printf("%s\n", std::strerror(error));
    std::fflush(stdout);
}

}  // namespace

int main() {
    NamedEvent sync;
    if (NamedEvent::open(drive::kSyncEvent, sync) != EventStatus::Ok) {
        report("Failed to get event");
        return 0;
    }
    if (sync.set() != EventStatus::Ok) report("Failed to set event");
    sync.close();
    return 0;
}
