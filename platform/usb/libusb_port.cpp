/*
 * LibusbContext owns a libusb context and a thread that handles its events; LibusbPort drives one
 * opened device through it. submit() wraps each request in an InFlight record that libusb carries
 * as user data, and transferDone, on the event thread, passes it to finished(), which copies
 * control IN data, frees the record and runs the completion. inFlight_ lets cancel() reach every
 * outstanding transfer, and active_ counts submitted transfers whose completion has not yet
 * returned, so the destructor can cancel and wait before releasing the interface and closing the
 * handle.
 */
#include "platform/usb/libusb_port.h"

#include "platform/usb/libusb_mapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

Result<std::shared_ptr<LibusbContext>> LibusbContext::create() {
    libusb_context* context = nullptr;
    const int rc = libusb_init(&context);
    if (rc != LIBUSB_SUCCESS) {
        return Status(StatusCode::Unavailable, 0,
                      std::string("libusb cannot start: ") + libusb_strerror(static_cast<libusb_error>(rc)));
    }
    // The context is handed out through a shared pointer because the hot-plug monitor and every
    // port it creates share it.
    return std::shared_ptr<LibusbContext>(new LibusbContext(context));
}

LibusbContext::LibusbContext(libusb_context* context) : context_(context) {
    thread_ = std::thread([this] { handleEvents(); });
}

LibusbContext::~LibusbContext() {
    // stopping_ is set before the handler is interrupted so the woken loop exits; the thread is
    // joined before libusb_exit frees the context.
    stopping_ = true;
    libusb_interrupt_event_handler(context_);
    thread_.join();
    libusb_exit(context_);
}

void LibusbContext::handleEvents() {
    while (!stopping_) {
        // The 200 ms timeout bounds how long the loop takes to notice stopping_ even without an
        // interrupt.
        timeval tv{0, 200000};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
}

// controlBuffer holds the 8-byte setup packet followed by the data stage of a control transfer.
struct LibusbPort::InFlight {
    LibusbPort* port = nullptr;
    libusb_transfer* transfer = nullptr;
    UsbTransfer request;
    UsbCompletion completion;
    std::vector<unsigned char> controlBuffer;
};

LibusbPort::LibusbPort(std::shared_ptr<LibusbContext> context, libusb_device_handle* handle)
    : context_(std::move(context)), handle_(handle) {}

LibusbPort::~LibusbPort() {
    // Cancelled transfers still complete through finished(), which lowers active_; completions run
    // on the context's event thread, so this wait cannot end there while transfers remain.
    LibusbPort::cancel();
    {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return active_ == 0; });
    }
    if (claimedInterface_ >= 0) libusb_release_interface(handle_, claimedInterface_);
    libusb_close(handle_);
}

Status LibusbPort::selectConfiguration() {
    libusb_device* device = libusb_get_device(handle_);
    libusb_config_descriptor* config = nullptr;
    // Index 0 takes the device's first configuration.
    int rc = libusb_get_config_descriptor(device, 0, &config);
    if (rc != LIBUSB_SUCCESS) return usbStatusFromLibusbError(rc);
    const libusb_interface_descriptor* interface = selectedInterface(*config);
    if (interface == nullptr) {
        libusb_free_config_descriptor(config);
        return StatusCode::Failed;
    }
    int current = 0;
    rc = libusb_get_configuration(handle_, &current);
    // The configuration is set only when it differs from the current one.
    if (rc == LIBUSB_SUCCESS && current != config->bConfigurationValue)
        rc = libusb_set_configuration(handle_, config->bConfigurationValue);
    if (rc == LIBUSB_SUCCESS) {
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        // A previously claimed interface is released first, so a repeated call holds one claim at
        // most.
        if (claimedInterface_ >= 0) libusb_release_interface(handle_, claimedInterface_);
        claimedInterface_ = -1;
        rc = libusb_claim_interface(handle_, interface->bInterfaceNumber);
        if (rc == LIBUSB_SUCCESS) {
            claimedInterface_ = interface->bInterfaceNumber;
            // A freshly claimed interface is in alternate setting 0, so only a non-zero setting is
            // selected explicitly.
            if (interface->bAlternateSetting != 0)
                rc = libusb_set_interface_alt_setting(handle_, claimedInterface_, interface->bAlternateSetting);
        }
    }
    if (rc == LIBUSB_SUCCESS) {
        // pipes_ changes only after every step succeeded, under the mutex because pipes() may read
        // it from another thread.
        std::lock_guard lock(mutex_);
        pipes_ = pipesOfInterface(*interface);
    }
    libusb_free_config_descriptor(config);
    return usbStatusFromLibusbError(rc);
}

std::vector<UsbPipe> LibusbPort::pipes() const {
    std::lock_guard lock(mutex_);
    return pipes_;
}

Status LibusbPort::submit(const UsbTransfer& request, UsbCompletion completion) {
    // libusb takes an int length, and a control transfer's wLength is 16 bits, hence the two
    // limits.
    if (request.data.size() > 0x7FFFFFFF || (request.type == UsbTransferType::Control && request.data.size() > 0xFFFF))
        return StatusCode::Failed;
    auto entry = std::make_unique<InFlight>();
    entry->port = this;
    entry->request = request;
    entry->completion = std::move(completion);
    entry->transfer = libusb_alloc_transfer(0);
    // Before libusb accepts the transfer the entry stays in the unique_ptr, so every early return
    // frees it without running the completion.
    if (entry->transfer == nullptr) return StatusCode::Failed;
    const int length = static_cast<int>(request.data.size());
    switch (request.type) {
        case UsbTransferType::Control:
            // For a 64-byte control transfer the buffer is 72 bytes, all zero; OUT data is copied
            // after the setup packet, while IN data is copied out in finished().
            entry->controlBuffer.assign(LIBUSB_CONTROL_SETUP_SIZE + request.data.size(), 0);
            libusb_fill_control_setup(entry->controlBuffer.data(), request.setup.requestType, request.setup.request,
                                      request.setup.value, request.setup.index, static_cast<std::uint16_t>(length));
            if (!request.setup.isIn())
                std::copy(request.data.begin(), request.data.end(),
                          entry->controlBuffer.begin() + LIBUSB_CONTROL_SETUP_SIZE);
            libusb_fill_control_transfer(entry->transfer, handle_, entry->controlBuffer.data(),
                                         &LibusbPort::transferDone, entry.get(), request.timeoutMs);
            break;
        case UsbTransferType::Bulk:
            libusb_fill_bulk_transfer(entry->transfer, handle_, request.endpoint, request.data.data(), length,
                                      &LibusbPort::transferDone, entry.get(), request.timeoutMs);
            break;
        case UsbTransferType::Interrupt:
            libusb_fill_interrupt_transfer(entry->transfer, handle_, request.endpoint, request.data.data(), length,
                                           &LibusbPort::transferDone, entry.get(), request.timeoutMs);
            break;
    }
    // The mutex is taken before libusb_submit_transfer, so the insertion below is covered by the
    // same lock finished() takes.
    std::lock_guard lock(mutex_);
    const int rc = libusb_submit_transfer(entry->transfer);
    if (rc != LIBUSB_SUCCESS) {
        libusb_free_transfer(entry->transfer);
        return usbStatusFromLibusbError(rc);
    }
    inFlight_.insert(entry.release());
    ++active_;
    return StatusCode::Ok;
}

void LibusbPort::cancel() {
    std::lock_guard lock(mutex_);
    // Cancellation is asynchronous; each cancelled transfer ends through finished() with the
    // Cancelled status.
    for (InFlight* entry : inFlight_) libusb_cancel_transfer(entry->transfer);
}

void LIBUSB_CALL LibusbPort::transferDone(libusb_transfer* transfer) {
    // The user data is the InFlight entry submit() filled in, which leads back to its port.
    auto* entry = static_cast<InFlight*>(transfer->user_data);
    entry->port->finished(entry);
}

void LibusbPort::finished(InFlight* entry) {
    const Status status = usbStatusFromTransferStatus(entry->transfer->status);
    std::size_t moved = static_cast<std::size_t>(std::max(0, entry->transfer->actual_length));
    // The count is clamped to between 0 and the request's size before it is used to copy or
    // report.
    moved = std::min(moved, entry->request.data.size());
    if (entry->request.type == UsbTransferType::Control && entry->request.setup.isIn())
        std::memcpy(entry->request.data.data(), libusb_control_transfer_get_data(entry->transfer), moved);
    {
        // Taking the lock also waits for a submit() that is still inserting this entry.
        std::lock_guard lock(mutex_);
        inFlight_.erase(entry);
    }
    // The entry that submit() handed to libusb as the transfer's user data is owned here again; it
    // goes before the completion runs.
    std::unique_ptr<InFlight> owned(entry);
    libusb_free_transfer(owned->transfer);
    UsbCompletion completion = std::move(owned->completion);
    owned.reset();
    // The completion runs with no lock held and after the entry is freed, so it may submit again.
    completion(status, moved);
    std::lock_guard lock(mutex_);
    // active_ falls only after the completion returns, so the destructor waits for completions
    // still running.
    if (--active_ == 0) drained_.notify_all();
}

}  // namespace platform
