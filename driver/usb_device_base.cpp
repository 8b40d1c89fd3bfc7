/*
 * Runs the request engine that every device builds on. Each device owns one worker thread that
 * takes queued requests one at a time, in order, once the device has started, and passes them to
 * the driver's start-I/O routine. Transfers go to the USB port asynchronously and report through a
 * completion routine; the synchronous forms wait on a request of their own. queueMutex_ guards the
 * state (not started, started, removing) and the queue. transferMutex_ guards removing_ and the
 * port's cancel. Removal first refuses the queue, then stops transfers, then joins the worker.
 */
#include "driver/usb_device_base.h"

#include "driver/driver_log.h"

#include <new>

namespace usb2ykw {

// Picks the handler by major function. Without one, the request is completed right away and the
// same status is returned.
NTSTATUS CallDriver(DeviceObject* device, Irp* irp) {
    DriverDispatch dispatch = device->driver->Dispatch(irp->major);
    if (dispatch == nullptr) {
        UsbDeviceBase::CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    return dispatch(device, irp);
}

// The worker starts here, but it blocks until StartDevice sets the state to started.
UsbDeviceBase::UsbDeviceBase(DriverObject* driver, PhysicalDevice* physical, DeviceObject* device, unsigned instance)
    : driver_(driver), physical_(physical), device_(device), instance_(instance), port_(physical->port.get()) {
    physical_->attachedDevice = device_;
    worker_ = std::thread([this] { Worker(); });
}

// RemoveDevice joins the worker before any member goes away. The physical device is detached only
// if it still points at this device.
UsbDeviceBase::~UsbDeviceBase() {
    RemoveDevice();
    if (physical_->attachedDevice == device_) physical_->attachedDevice = nullptr;
}

// The pipe list is copied only after the configuration succeeds. On failure pipes_ stays as it
// was, so pipe lookups fail at once.
NTSTATUS UsbDeviceBase::PnpSetupDeviceResources() {
    const platform::Status status = port_->selectConfiguration();
    if (status != platform::StatusCode::Ok) return ntStatusFromUsb(status);
    pipes_ = port_->pipes();
    return STATUS_SUCCESS;
}

// The removal check and the state change take the lock separately, so the port setup runs
// unlocked.
NTSTATUS UsbDeviceBase::StartDevice() {
    {
        std::lock_guard lock(queueMutex_);
        if (state_ == State::Removing) return STATUS_DELETE_PENDING;
    }
    const NTSTATUS status = PnpSetupDeviceResources();
    if (!NT_SUCCESS(status)) return status;
    std::lock_guard lock(queueMutex_);
    // Only an unstarted device moves to started, so a removal that arrived during the setup stays
    // in force.
    if (state_ == State::NotStarted) state_ = State::Started;
    // Wakes the worker for requests that were queued before the start.
    queueChanged_.notify_all();
    return STATUS_SUCCESS;
}

bool UsbDeviceBase::IsStarted() const {
    std::lock_guard lock(queueMutex_);
    return state_ == State::Started;
}

// Order matters here. The device is marked as removing and the queue is taken under the lock, so
// nothing new is queued. The taken requests are completed outside the lock. Then removing_ makes
// Submit refuse new transfers, and the cancel ends the one in flight. Only then is the worker
// joined, since it may be waiting on that transfer.
void UsbDeviceBase::RemoveDevice() {
    std::deque<Irp*> refused;
    {
        std::lock_guard lock(queueMutex_);
        state_ = State::Removing;
        refused.swap(queue_);
        queueChanged_.notify_all();
    }
    for (Irp* irp : refused) CompleteIrp(irp, STATUS_DELETE_PENDING);
    {
        std::lock_guard lock(transferMutex_);
        removing_ = true;
        port_->cancel();
    }
    if (worker_.joinable()) worker_.join();
    link_.reset();
}

// Without a link factory the device simply gets no link. If the factory returns no link, its
// status is passed on, or STATUS_UNSUCCESSFUL when it set none.
NTSTATUS UsbDeviceBase::CreateWin32Name(const std::string& name) {
    if (driver_->links == nullptr) return STATUS_SUCCESS;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    link_ = driver_->links->CreateLink(name, *device_, status);
    return link_ ? STATUS_SUCCESS : status;
}

// Logs the text with its status before throwing, so the cause survives even where the exception is
// caught without a message.
void UsbDeviceBase::ThrowStatusExceptionFromConstructor(NTSTATUS status, const char* text) {
    DriverLog("%s (status 0x%08X)", text, status);
    throw StatusException{status};
}

// When this returns false the request is already completed, so the caller must not complete it
// again.
bool UsbDeviceBase::IrpPrologue(Irp* irp, NTSTATUS& status) {
    std::lock_guard lock(queueMutex_);
    if (state_ == State::Removing) {
        status = STATUS_DELETE_PENDING;
        irp->information = 0;
        CompleteIrp(irp, status);
        return false;
    }
    status = STATUS_SUCCESS;
    return true;
}

// pendingReturned is set before the request is queued, because the worker may complete it at once.
// A request arriving during removal is completed outside the lock.
void UsbDeviceBase::QueueIrp(Irp* irp) {
    irp->pendingReturned = true;
    {
        std::lock_guard lock(queueMutex_);
        if (state_ != State::Removing) {
            queue_.push_back(irp);
            queueChanged_.notify_all();
            return;
        }
    }
    CompleteIrp(irp, STATUS_DELETE_PENDING);
}

// The status is stored before the sink is finished and the event is set, so any waiter woken by
// the event sees it.
void UsbDeviceBase::CompleteIrp(Irp* irp, NTSTATUS status) {
    irp->status = status;
    if (irp->readSink != nullptr) irp->readSink->Finished();
    irp->completed.Set();
}

void UsbDeviceBase::CompleteIrpAndStartNext(Irp* irp, NTSTATUS status) {
    // The worker takes the next request once StartIo has returned.
    CompleteIrp(irp, status);
}

// The flag lets the worker skip the request if it is still queued. The port cancel ends whatever
// transfer is on the port.
void UsbDeviceBase::IoCancelIrp(Irp* irp) {
    irp->cancel = true;
    std::lock_guard lock(transferMutex_);
    port_->cancel();
}

// The wait wakes on removal or on work after the start, so requests that arrive before the start
// stay queued.
void UsbDeviceBase::Worker() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(
            lock, [this] { return state_ == State::Removing || (state_ == State::Started && !queue_.empty()); });
        // Returns without draining, because RemoveDevice has already taken and completed the
        // queue.
        if (state_ == State::Removing) return;
        Irp* irp = queue_.front();
        queue_.pop_front();
        // The lock is dropped while a request runs, so new requests can be queued and removal can
        // proceed.
        lock.unlock();
        // gone_ is set by a completion that reported NoDevice, so requests still queued after the
        // adapter vanished fail instead of running.
        if (gone_) {
            CompleteIrp(irp, STATUS_DELETE_PENDING);
        } else if (CheckIrpCanceled(irp)) {
            CompleteIrp(irp, STATUS_CANCELLED);
        } else {
            try {
                driver_->driverStartIo(device_, irp);
            } catch (const std::bad_alloc&) {
                // One request that cannot have its memory fails; the device serves on.
                CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
            }
        }
        lock.lock();
    }
}

// Always returns STATUS_PENDING; the result arrives only through the routine. When the device is
// removing or the port refuses the transfer, the routine runs on the caller's thread before this
// returns, with zero bytes moved.
NTSTATUS UsbDeviceBase::Submit(Irp* irp, const platform::UsbTransfer& transfer, UsbCompletionRoutine routine) {
    DeviceObject* device = device_;
    auto done = [this, device, irp, routine](const platform::Status& status, std::size_t moved) {
        // The adapter is gone: what waits in the queue fails instead of running.
        if (status == platform::StatusCode::NoDevice) gone_ = true;
        routine(device, irp, UrbResult{status, static_cast<std::uint32_t>(moved)});
    };
    platform::Status submitted;
    {
        std::lock_guard lock(transferMutex_);
        submitted = removing_ ? platform::StatusCode::NoDevice : port_->submit(transfer, done);
    }
    if (submitted != platform::StatusCode::Ok) done(submitted, 0);
    return STATUS_PENDING;
}

NTSTATUS UsbDeviceBase::AsynchronousClassOrVendorRequest(Irp* irp, std::uint8_t* buffer, std::uint32_t length,
                                                         std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                                         bool hostToDevice, std::uint32_t timeoutMs,
                                                         UsbCompletionRoutine routine) {
    platform::UsbTransfer transfer;
    transfer.type = platform::UsbTransferType::Control;
    transfer.setup.requestType = hostToDevice ? platform::kUsbVendorDeviceOut : platform::kUsbVendorDeviceIn;
    transfer.setup.request = request;
    transfer.setup.value = value;
    transfer.setup.index = index;
    // A null buffer gives an empty data stage whatever length is passed.
    transfer.data = std::span<std::uint8_t>(buffer, buffer == nullptr ? 0 : length);
    transfer.timeoutMs = timeoutMs;
    return Submit(irp, transfer, routine);
}

NTSTATUS UsbDeviceBase::SubmitOnPipe(Irp* irp, platform::UsbTransferType type, std::uint8_t* buffer,
                                     std::uint32_t length, std::uint32_t pipeIndex, std::uint32_t timeoutMs,
                                     UsbCompletionRoutine routine) {
    // An index past the pipe list, such as the unassigned 0xFFFFFFFF, fails through the routine at
    // once without reaching the port.
    if (pipeIndex >= pipes_.size()) {
        routine(device_, irp, UrbResult{platform::StatusCode::Failed, 0});
        return STATUS_PENDING;
    }
    platform::UsbTransfer transfer;
    transfer.type = type;
    transfer.endpoint = pipes_[pipeIndex].endpointAddress;
    transfer.data = std::span<std::uint8_t>(buffer, buffer == nullptr ? 0 : length);
    transfer.timeoutMs = timeoutMs;
    return Submit(irp, transfer, routine);
}

NTSTATUS UsbDeviceBase::AsynchronousBulkTransfer(Irp* irp, std::uint8_t* buffer, std::uint32_t length,
                                                 std::uint32_t pipeIndex, std::uint32_t timeoutMs,
                                                 UsbCompletionRoutine routine) {
    return SubmitOnPipe(irp, platform::UsbTransferType::Bulk, buffer, length, pipeIndex, timeoutMs, routine);
}

NTSTATUS UsbDeviceBase::InterruptTransfer(Irp* irp, std::uint8_t* buffer, std::uint32_t length, std::uint32_t pipeIndex,
                                          std::uint32_t timeoutMs, UsbCompletionRoutine routine) {
    return SubmitOnPipe(irp, platform::UsbTransferType::Interrupt, buffer, length, pipeIndex, timeoutMs, routine);
}

namespace {

// The blocking forms wait on a packet of their own; its information carries the byte count.
NTSTATUS SynchronousDone(DeviceObject*, Irp* irp, const UrbResult& urb) {
    // information carries the bytes moved; the synchronous callers read it after the wait.
    irp->information = urb.transferLength;
    irp->status = ntStatusFromUsb(urb.usbdStatus);
    irp->completed.Set();
    // Tells the caller that completion is handled here and nothing more should be done with the
    // request.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

NTSTATUS UsbDeviceBase::SynchronousClassOrVendorRequest(std::uint8_t* buffer, std::uint32_t length,
                                                        std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                                        bool hostToDevice, std::uint32_t* transferred) {
    Irp own;
    // The request lives on this stack frame, so the wait must come before the return. A time-out
    // of 0 is passed.
    AsynchronousClassOrVendorRequest(&own, buffer, length, request, value, index, hostToDevice, 0, &SynchronousDone);
    own.completed.Wait();
    if (transferred != nullptr) *transferred = static_cast<std::uint32_t>(own.information);
    // Every failure, a time-out included, collapses to STATUS_UNSUCCESSFUL.
    return NT_SUCCESS(own.status) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS UsbDeviceBase::SynchronousBulkTransfer(std::uint8_t* buffer, std::uint32_t length, std::uint32_t pipeIndex,
                                                bool interrupt, std::uint32_t* transferred) {
    Irp own;
    if (interrupt) {
        InterruptTransfer(&own, buffer, length, pipeIndex, 0, &SynchronousDone);
    } else {
        AsynchronousBulkTransfer(&own, buffer, length, pipeIndex, 0, &SynchronousDone);
    }
    own.completed.Wait();
    if (transferred != nullptr) *transferred = static_cast<std::uint32_t>(own.information);
    // Unlike the vendor form, this returns the mapped status unchanged, so callers can tell a
    // time-out apart from other failures.
    return own.status;
}

}  // namespace usb2ykw
