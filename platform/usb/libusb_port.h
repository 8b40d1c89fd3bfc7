// The libusb-1.0 backend of UsbPort. A LibusbContext owns a libusb context and the thread that
// handles its events (completions and hot-plug); ports keep it alive.
#pragma once

#include "platform/usb/usb_port.h"

#include <libusb-1.0/libusb.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform {

class LibusbContext {
public:
    // Unavailable, with libusb's reason, when libusb cannot be initialised.
    static Result<std::shared_ptr<LibusbContext>> create();
    ~LibusbContext();
    LibusbContext(const LibusbContext&) = delete;
    LibusbContext& operator=(const LibusbContext&) = delete;

    libusb_context* get() const { return context_; }

private:
    explicit LibusbContext(libusb_context* context);
    void handleEvents();

    libusb_context* context_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class LibusbPort : public UsbPort {
public:
    // Takes ownership of the open handle.
    LibusbPort(std::shared_ptr<LibusbContext> context, libusb_device_handle* handle);
    ~LibusbPort() override;

    Status selectConfiguration() override;
    std::vector<UsbPipe> pipes() const override;
    Status submit(const UsbTransfer& request, UsbCompletion completion) override;
    void cancel() override;

private:
    struct InFlight;
    static void LIBUSB_CALL transferDone(libusb_transfer* transfer);
    void finished(InFlight* entry);

    std::shared_ptr<LibusbContext> context_;
    libusb_device_handle* handle_;
    mutable std::mutex mutex_;
    std::condition_variable drained_;
    std::set<InFlight*> inFlight_;
    std::size_t active_ = 0;  // submitted transfers whose completion has not finished
    std::vector<UsbPipe> pipes_;
    int claimedInterface_ = -1;
};

}  // namespace platform
