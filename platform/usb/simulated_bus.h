// A hot-plug monitor for simulated adapters (tests and demonstrations): plug() and unplug() report
// at once, on the caller's thread.
#pragma once

#include "platform/usb/simulated_adapter.h"
#include "platform/usb/usb_hotplug.h"

#include <map>
#include <mutex>

namespace platform {

class SimulatedBus : public UsbHotplugMonitor {
public:
    Status start(UsbDeviceListener& listener) override;
    void stop() override;

    // Reports the adapter's arrival (at once when started, else at start); returns its id.
    std::uint64_t plug(const std::shared_ptr<SimulatedAdapter>& adapter);
    // Pulls the adapter out (its transfers fail from now on), then reports its departure.
    bool unplug(std::uint64_t id);

private:
    std::recursive_mutex mutex_;
    UsbDeviceListener* listener_ = nullptr;
    std::map<std::uint64_t, std::shared_ptr<SimulatedAdapter>> plugged_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform
