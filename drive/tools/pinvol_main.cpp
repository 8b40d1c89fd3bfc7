// Pinvol: asks the emulation drive service to lock the drive and waits for its answer.
#include "drive/service/drive_event_names.h"
#include "drive/tools/tool_args.h"
#include "platform/console/console.h"
#include "platform/events/named_event.h"

#include <cstdio>

using platform::NamedEvent;
using platform::StatusCode;

namespace {

constexpr const char* kTool = "Pinvol";

enum Exit {
    kLocked = 0,
    kBadArgument = 150,
    kCannotCreate = 151,
    kNoService = 152,
    kLockFailed = 153,
    kUnexpectedWait = 154,
    kBreak = 155,
};

}  // namespace

int main(int argc, char** argv) {
    platform::installBreakHandlers(kBreak, kBreak);
    bool verbose = false;
    if (!drive::ReadVerboseArguments(kTool, argc, argv, verbose)) return kBadArgument;

    NamedEvent unlock;
    if (NamedEvent::open(drive::kUnlockEvent, unlock) == StatusCode::Ok) {
        if (verbose) std::printf("%s: has already been lanched\n", kTool);
        unlock.close();
        return kLocked;
    }

    NamedEvent request, failed;
    platform::Status opened = NamedEvent::open(drive::kLockEvent, request);
    if (opened) opened = NamedEvent::open(drive::kLockFailedEvent, failed);
    if (!opened) {
        std::fprintf(stderr, "%s: Failed to get event (%ld)\n", kTool, static_cast<long>(opened.errorNumber()));
        return kNoService;
    }

    NamedEvent launch;
    bool existed = false;
    if (const platform::Status created = NamedEvent::create(drive::kLockLaunchEvent, launch, &existed); !created) {
        std::fprintf(stderr, "%s: Failed to create event (%ld)\n", kTool, static_cast<long>(created.errorNumber()));
        return kCannotCreate;
    }
    if (existed) {
        // Another Pinvol is waiting for the same lock.
        if (verbose) std::printf("%s: Emulation drive has already been locked\n", kTool);
        return kLocked;
    }

    // A failure left over from an earlier request must not answer this one. A reset fails only
    // when the events directory's lock cannot be had, which the set below needs as well.
    platform::ignoreStatus(failed.reset());
    if (const platform::Status set = request.set(); !set) {
        std::fprintf(stderr, "%s: Failed to set event, error %ld\n", kTool, static_cast<long>(set.errorNumber()));
        return kNoService;
    }
    request.close();

    NamedEvent* answers[] = {&launch, &failed};
    const platform::Result<int> waited = platform::waitAny(answers);
    const int woke = waited.valueOr(-1);  // a failed wait shows as -1
    const int error = waited.status().errorNumber();
    if (woke == 0) {
        launch.close();
        failed.close();
        if (verbose) std::printf("%s: launch event was signalled\n", kTool);
        return kLocked;
    }
    if (woke == 1) {
        platform::ignoreStatus(failed.reset());  // the tool ends whatever the reset does
        launch.close();
        failed.close();
        if (verbose) std::printf("%s: drive lock attempt was cancelled\n", kTool);
        return kLockFailed;
    }
    launch.close();
    failed.close();
    std::fprintf(stderr, "%s: wait return unexpected value %ld, error %d\n", kTool, static_cast<long>(woke), error);
    return kUnexpectedWait;
}
