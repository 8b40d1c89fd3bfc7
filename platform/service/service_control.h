// The stop control of a service: SIGTERM (and, where asked, Ctrl-C), taken synchronously by the
// thread that waits here, and a wake-up that any other thread can post to the same waiter.
#pragma once

#include "platform/base/unique_fd.h"

namespace platform {

// The signals that stop the service.
enum class StopSignals {
    Terminate,         // SIGTERM, the service manager's stop
    TerminateOrCtrlC,  // SIGTERM, and SIGINT for a daemon run by hand in a terminal
};

class ServiceControl {
public:
    // Blocks the stop signals in the calling thread (and so in every thread it starts afterwards):
    // make the object before starting threads.
    explicit ServiceControl(StopSignals signals = StopSignals::Terminate);
    ~ServiceControl();  // restores the signal mask
    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    bool ok() const { return signalFd_.valid() && wakeFd_.valid(); }

    enum class Wake { Stop, Posted, Failed };
    // Blocks until a stop signal arrives (Stop) or post() was called (Posted). A stop and a post
    // that are both pending come back one after the other, the stop first.
    Wake wait();
    // Async-signal-safe and thread-safe.
    void post();

private:
    UniqueFd signalFd_;
    UniqueFd wakeFd_;
    bool maskSaved_ = false;
    unsigned char savedMask_[128] = {};
};

}  // namespace platform
