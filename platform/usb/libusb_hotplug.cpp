// The libusb-1.0 hot-plug monitor. libusb reports arrivals and departures on its event thread;
// the monitor queues them and opens devices and calls the listener on a thread of its own, since
// a hot-plug callback must not block.
#include "platform/usb/libusb_port.h"
#include "platform/usb/usb_hotplug.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// One monitor watches for devices matching vendorId_ and productId_; present_ maps each device it
// opened to the id given to the listener, and start() and stop() must be called from one
// controlling thread.
class LibusbHotplugMonitor : public UsbHotplugMonitor {
public:
    LibusbHotplugMonitor(std::uint16_t vendorId, std::uint16_t productId)
        : vendorId_(vendorId), productId_(productId) {}
    ~LibusbHotplugMonitor() override { LibusbHotplugMonitor::stop(); }

    Status start(UsbDeviceListener& listener) override {
        // A running dispatch thread marks the monitor as started; a fresh libusb context is
        // created for each start.
        if (thread_.joinable()) return Status(StatusCode::Busy, 0, "the monitor is already running");
        Result<std::shared_ptr<LibusbContext>> context = LibusbContext::create();
        if (!context) return context.status();
        context_ = std::move(*context);
        if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
            context_.reset();
            return Status(StatusCode::Unavailable, 0, "libusb offers no hot-plug notification here");
        }
        listener_ = &listener;
        stopping_ = false;
        // The dispatch thread runs before registration because LIBUSB_HOTPLUG_ENUMERATE reports
        // devices already attached as arrivals, which may start queueing at once.
        thread_ = std::thread([this] { dispatch(); });
        const int rc = libusb_hotplug_register_callback(
            context_->get(),
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, vendorId_, productId_, LIBUSB_HOTPLUG_MATCH_ANY,
            &LibusbHotplugMonitor::hotplugEvent, this, &callback_);
        if (rc != LIBUSB_SUCCESS) {
            // Registration failed, so the dispatch thread just started is told to stop and joined
            // before the context goes.
            stopDispatch();
            context_.reset();
            return Status(
                StatusCode::Failed, 0,
                std::string("cannot watch for USB devices: ") + libusb_strerror(static_cast<libusb_error>(rc)));
        }
        registered_ = true;
        return {};
    }

    void stop() override {
        if (!thread_.joinable()) return;
        // Deregistering first stops new events, so after the join nothing else touches events_ or
        // present_.
        if (registered_) libusb_hotplug_deregister_callback(context_->get(), callback_);
        registered_ = false;
        stopDispatch();
        // Queued events and present devices each hold one device reference, released here; the
        // listener is not told that present devices left.
        for (auto& event : events_) libusb_unref_device(event.device);
        events_.clear();
        for (auto& [device, id] : present_) libusb_unref_device(device);
        present_.clear();
        // The context may outlive this reset, since each LibusbPort handed to the listener shares
        // it.
        context_.reset();
    }

private:
    struct Event {
        bool arrived;
        libusb_device* device;
    };

    // A hot-plug callback must return quickly, so it only queues the event; returning 0 keeps the
    // callback registered.
    static int LIBUSB_CALL hotplugEvent(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                        void* self) {
        auto* monitor = static_cast<LibusbHotplugMonitor*>(self);
        std::lock_guard lock(monitor->mutex_);
        // The reference taken here keeps the device valid until the dispatch thread handles or
        // drops the event.
        monitor->events_.push_back({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, libusb_ref_device(device)});
        monitor->wake_.notify_all();
        return 0;
    }

    void stopDispatch() {
        {
            // stopping_ is set under the mutex so the dispatcher cannot check its condition and
            // then miss the wake-up.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        thread_.join();
    }

    void dispatch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !events_.empty(); });
            // stopping_ is tested before the queue, so events still queued at stop are dropped
            // rather than delivered.
            if (stopping_) return;
            const Event event = events_.front();
            events_.pop_front();
            // The lock is released while the listener runs, so hotplugEvent can keep queueing
            // during a slow callback.
            lock.unlock();
            if (event.arrived) {
                arrive(event.device);
            } else {
                leave(event.device);
            }
            lock.lock();
        }
    }

    void arrive(libusb_device* device) {
        libusb_device_handle* handle = nullptr;
        // A device already present or one that cannot be opened is dropped with its reference;
        // otherwise the event's reference moves into present_.
        if (present_.count(device) != 0 || libusb_open(device, &handle) != LIBUSB_SUCCESS) {
            libusb_unref_device(device);
            return;
        }
        // Ids start at 1 and rise by one for each opened device, so they are not reused while the
        // monitor runs.
        const std::uint64_t id = nextId_++;
        present_[device] = id;
        listener_->usbDeviceArrived(id, std::make_unique<LibusbPort>(context_, handle));
    }

    void leave(libusb_device* device) {
        const auto it = present_.find(device);
        if (it != present_.end()) {
            const std::uint64_t id = it->second;
            // A known device holds two references, the one kept in present_ and the one from this
            // event; both are released.
            libusb_unref_device(it->first);
            present_.erase(it);
            listener_->usbDeviceLeft(id);
        }
        libusb_unref_device(device);
    }

    const std::uint16_t vendorId_;
    const std::uint16_t productId_;
    std::shared_ptr<LibusbContext> context_;
    UsbDeviceListener* listener_ = nullptr;
    libusb_hotplug_callback_handle callback_{};
    bool registered_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<Event> events_;
    std::map<libusb_device*, std::uint64_t> present_;
    std::uint64_t nextId_ = 1;
};

}  // namespace

std::unique_ptr<UsbHotplugMonitor> makeLibusbHotplugMonitor(std::uint16_t vendorId, std::uint16_t productId) {
    return std::make_unique<LibusbHotplugMonitor>(vendorId, productId);
}

}  // namespace platform
