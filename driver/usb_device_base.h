// UsbDeviceBase: what every USB function device of the kit's drivers has below its own class:
// the attachment to the bus's device and its port, Plug and Play start and removal, the request
// prologue, the device queue carried out by one worker thread per device, the user-mode link,
// and the USB request helpers on top of the port.
#pragma once

#include "driver/device_object.h"
#include "driver/irp.h"
#include "driver/ntstatus.h"

#include "platform/usb/usb_port.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usb2ykw {

// What a completion routine learns of a finished transfer.
struct UrbResult {
    platform::Status usbdStatus = platform::StatusCode::Ok;
    std::uint32_t transferLength = 0;
};

using UsbCompletionRoutine = NTSTATUS (*)(DeviceObject* device, Irp* irp, const UrbResult& urb);

// Raised by a constructor to fail the device's creation with a status.
struct StatusException {
    NTSTATUS status;
};

class UsbDeviceBase {
public:
    UsbDeviceBase(DriverObject* driver, PhysicalDevice* physical, DeviceObject* device, unsigned instance);
    virtual ~UsbDeviceBase();
    UsbDeviceBase(const UsbDeviceBase&) = delete;
    UsbDeviceBase& operator=(const UsbDeviceBase&) = delete;

    DeviceObject* Device() const { return device_; }
    unsigned Instance() const { return instance_; }

    // --- Plug and Play ---
    // Start-device processing: selects the configuration and its interface.
    virtual NTSTATUS PnpSetupDeviceResources();
    // Runs the start processing; on success queued and later requests are carried out.
    NTSTATUS StartDevice();
    // Removal: later requests are refused, queued ones fail with STATUS_DELETE_PENDING, the
    // transfer in flight is cancelled, the worker ends and the user-mode link goes away.
    void RemoveDevice();
    bool IsStarted() const;

    // Creates the user-mode link named `name` (via the driver's link factory).
    NTSTATUS CreateWin32Name(const std::string& name);
    UserLink* Link() const { return link_.get(); }
    [[noreturn]] static void ThrowStatusExceptionFromConstructor(NTSTATUS status, const char* text);

    // --- requests ---
    // Admits a request (true) or completes it with a failure (false, `status` says which).
    // Requests that arrive before the start wait in the queue.
    bool IrpPrologue(Irp* irp, NTSTATUS& status);
    // Marks the request pending and queues it for the worker (StartIo, in arrival order).
    void QueueIrp(Irp* irp);
    static void CompleteIrp(Irp* irp, NTSTATUS status);
    void CompleteIrpAndStartNext(Irp* irp, NTSTATUS status);
    static bool CheckIrpCanceled(const Irp* irp) { return irp->cancel.load(); }
    // Cancels a packet: marks it and cancels the transfers in flight on the device.
    void IoCancelIrp(Irp* irp);

    // --- USB ---
    const std::vector<platform::UsbPipe>& Pipes() const { return pipes_; }
    static constexpr std::uint32_t GetPipeMaximumTransferSize() { return 4096; }

    // Submit a transfer; the completion routine runs once it finished (possibly before these
    // return, also when it could not be started). Always STATUS_PENDING.
    NTSTATUS AsynchronousClassOrVendorRequest(Irp* irp, std::uint8_t* buffer, std::uint32_t length,
                                              std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                              bool hostToDevice, std::uint32_t timeoutMs, UsbCompletionRoutine routine);
    NTSTATUS AsynchronousBulkTransfer(Irp* irp, std::uint8_t* buffer, std::uint32_t length, std::uint32_t pipeIndex,
                                      std::uint32_t timeoutMs, UsbCompletionRoutine routine);
    NTSTATUS InterruptTransfer(Irp* irp, std::uint8_t* buffer, std::uint32_t length, std::uint32_t pipeIndex,
                               std::uint32_t timeoutMs, UsbCompletionRoutine routine);
    // Blocking forms on a packet of their own, waiting without limit.
    NTSTATUS SynchronousClassOrVendorRequest(std::uint8_t* buffer, std::uint32_t length, std::uint8_t request,
                                             std::uint16_t value, std::uint16_t index, bool hostToDevice,
                                             std::uint32_t* transferred);
    NTSTATUS SynchronousBulkTransfer(std::uint8_t* buffer, std::uint32_t length, std::uint32_t pipeIndex,
                                     bool interrupt, std::uint32_t* transferred);

protected:
    DriverObject* const driver_;
    PhysicalDevice* const physical_;
    DeviceObject* const device_;
    const unsigned instance_;

private:
    enum class State { NotStarted, Started, Removing };

    void Worker();
    NTSTATUS Submit(Irp* irp, const platform::UsbTransfer& transfer, UsbCompletionRoutine routine);
    NTSTATUS SubmitOnPipe(Irp* irp, platform::UsbTransferType type, std::uint8_t* buffer, std::uint32_t length,
                          std::uint32_t pipeIndex, std::uint32_t timeoutMs, UsbCompletionRoutine routine);

    platform::UsbPort* port_;
    std::vector<platform::UsbPipe> pipes_;
    std::unique_ptr<UserLink> link_;

    mutable std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    State state_ = State::NotStarted;
    std::deque<Irp*> queue_;
    std::thread worker_;

    std::mutex transferMutex_;  // keeps a submission from slipping past a removal's cancel
    bool removing_ = false;
    std::atomic<bool> gone_{false};  // a transfer found the adapter gone
};

}  // namespace usb2ykw
