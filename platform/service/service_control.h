// The stop control of a service: SIGTERM, taken synchronously by the thread that waits here, and
// a wake-up that any other thread can post to the same waiter.
#pragma once

namespace platform {

class ServiceControl {
public:
    // Blocks SIGTERM in the calling thread (and so in every thread it starts afterwards): make
    // the object before starting threads.
    ServiceControl();
    ~ServiceControl();  // restores the signal mask
    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    bool ok() const { return signalFd_ >= 0 && wakeFd_ >= 0; }

    enum class Wake { Stop, Posted, Failed };
    // Blocks until SIGTERM arrives (Stop) or post() was called (Posted). A stop and a post that
    // are both pending come back one after the other, the stop first.
    Wake wait();
    // Async-signal-safe and thread-safe.
    void post();

private:
    int signalFd_ = -1;
    int wakeFd_ = -1;
    bool maskSaved_ = false;
    unsigned char savedMask_[128] = {};
};

}  // namespace platform
