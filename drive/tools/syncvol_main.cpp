// Syncvol: asks the emulation drive service to flush the drive; does not wait. Always ends with 0.
#include "drive/service/drive_event_names.h"
#include "platform/base/error_text.h"
#include "platform/events/named_event.h"

#include <cstdio>

using platform::NamedEvent;

namespace {

constexpr const char* kTool = "Syncvol";

void report(const char* what, const platform::Status& status) {
    const int error = status.errorNumber();
    std::printf("%s: %s\n", kTool, what);
    if (error != 0) std::printf("%s\n", platform::errorText(error).c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    NamedEvent sync;
    if (const platform::Status opened = NamedEvent::open(drive::kSyncEvent, sync); !opened) {
        report("Failed to get event", opened);
        return 0;
    }
    if (const platform::Status set = sync.set(); !set) report("Failed to set event", set);
    sync.close();
    return 0;
}
