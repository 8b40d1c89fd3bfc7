// Unpinvol: asks the emulation drive service to unlock the drive and waits for its answer.
#include "drive/service/drive_event_names.h"
#include "drive/tools/tool_args.h"
#include "platform/console/console.h"
#include "platform/events/named_event.h"

#include <cstdio>

using platform::NamedEvent;
using platform::StatusCode;

namespace {

constexpr const char* kTool = "Unpinvol";

enum Exit {
    kUnlocked = 0,
    kBadArgument = 170,
    kCannotSet = 171,
    kBreak = 172,
    kNoFailureEvent = 173,
    kCannotCreate = 174,
    kUnlockFailed = 175,
    kUnexpectedWait = 176,
};

}  // namespace

int main(int argc, char** argv) {
    platform::installBreakHandlers(kBreak, kBreak);
    bool verbose = false;
    if (!drive::ReadVerboseArguments(kTool, argc, argv, verbose)) return kBadArgument;

    NamedEvent request;
    if (NamedEvent::open(drive::kUnlockEvent, request) != StatusCode::Ok) {
        // Without the event the drive is not locked (or no service runs).
        if (verbose) std::printf("%s: Emulation drive is already unlocked\n", kTool);
        return kUnlocked;
    }

    NamedEvent failed;
    if (const platform::Status opened = NamedEvent::open(drive::kUnlockFailedEvent, failed); !opened) {
        std::fprintf(stderr, "%s: Failed to get event (%ld)\n", kTool, static_cast<long>(opened.errorNumber()));
        return kNoFailureEvent;
    }

    NamedEvent succeeded;
    bool existed = false;
    if (const platform::Status created = NamedEvent::create(drive::kUnlockSucceededEvent, succeeded, &existed);
        !created) {
        std::fprintf(stderr, "%s: Failed to create event (%ld)\n", kTool, static_cast<long>(created.errorNumber()));
        return kCannotCreate;
    }
    if (existed) {
        // Another Unpinvol is waiting for the same unlock.
        if (verbose) std::printf("%s: Emulation drive has already been unlocked\n", kTool);
        return kUnlocked;
    }

    // A failure left over from an earlier request must not answer this one. A reset fails only
    // when the events directory's lock cannot be had, which the set below needs as well.
    platform::ignoreStatus(failed.reset());
    if (const platform::Status set = request.set(); !set) {
        std::fprintf(stderr, "%s: Failed to set event (%ld)\n", kTool, static_cast<long>(set.errorNumber()));
        return kCannotSet;
    }
    request.close();

    NamedEvent* answers[] = {&succeeded, &failed};
    const platform::Result<int> waited = platform::waitAny(answers);
    const int woke = waited.valueOr(-1);  // a failed wait shows as -1
    const int error = waited.status().errorNumber();
    if (woke == 0) {
        succeeded.close();
        failed.close();
        if (verbose) std::printf("%s: emulation drive unlocked\n", kTool);
        return kUnlocked;
    }
    if (woke == 1) {
        platform::ignoreStatus(failed.reset());  // the tool ends whatever the reset does
        succeeded.close();
        failed.close();
        if (verbose) std::printf("%s: drive unlock attempt was cancelled\n", kTool);
        return kUnlockFailed;
    }
    succeeded.close();
    failed.close();
    std::fprintf(stderr, "%s: wait return unexpected value %ld, error %d\n", kTool, static_cast<long>(woke), error);
    return kUnexpectedWait;
}
