/*
 * Gives simulated adapters to a listener as hot-plug events. Each arrival hands the listener a new
 * port from the adapter, and a departure first unplugs the adapter. Listener calls are made under
 * the recursive mutex, so a listener may call plug() or unplug() again from inside a callback on
 * the same thread.
 */
#include "platform/usb/simulated_bus.h"

namespace platform {

Status SimulatedBus::start(UsbDeviceListener& listener) {
    std::lock_guard lock(mutex_);
    listener_ = &listener;
    for (auto& [id, adapter] : plugged_) listener_->usbDeviceArrived(id, adapter->openPort());
    return {};
}

// Departures of adapters still plugged are not reported; a later start() reports them as arrivals
// again.
void SimulatedBus::stop() {
    std::lock_guard lock(mutex_);
    listener_ = nullptr;
}

std::uint64_t SimulatedBus::plug(const std::shared_ptr<SimulatedAdapter>& adapter) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    plugged_[id] = adapter;
    if (listener_ != nullptr) listener_->usbDeviceArrived(id, adapter->openPort());
    return id;
}

bool SimulatedBus::unplug(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = plugged_.find(id);
    if (it == plugged_.end()) return false;
    // The adapter is unplugged before the departure is reported, so its hung transfers have
    // already failed with NoDevice when the listener hears of it.
    it->second->unplug();
    plugged_.erase(it);
    if (listener_ != nullptr) listener_->usbDeviceLeft(id);
    return true;
}

}  // namespace platform
