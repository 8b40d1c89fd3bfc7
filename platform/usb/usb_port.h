// A port to one USB device: control (vendor) requests, bulk and interrupt transfers.
//
// Transfers are asynchronous: submit() hands a transfer to the bus and the completion is called
// exactly once with the outcome and the bytes moved, on a thread of the backend (it may even run
// before submit() returns). A transfer runs until it completes, its own time-out expires (it is
// then cancelled by the backend and completes with Timeout; 0 means no limit), or cancel() is
// called (it then completes with Cancelled). The buffer must stay valid until the completion ran.
//
// Backends: the libusb-1.0 one (libusb_port.h, made by the hot-plug monitor) and the simulated
// adapter for tests (simulated_adapter.h).
#pragma once

#include "platform/base/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform {

// Outcome of a transfer: Ok, or Stall (the endpoint or the control pipe stalled: the device
// refused the request), TimedOut (the transfer's time-out expired; it was cancelled), Cancelled
// (cancel() ended it), NoDevice (the device is gone), Overflow (the device sent more than the
// buffer holds), Failed (any other failure of the bus or the backend).

enum class UsbEndpointType { Control, Isochronous, Bulk, Interrupt };

// One pipe of the selected interface, in the interface's order.
struct UsbPipe {
    std::uint8_t endpointAddress = 0;  // bit 7 set: IN (device to host); bits 0-3: endpoint number
    UsbEndpointType type = UsbEndpointType::Bulk;
    std::uint16_t maxPacketSize = 0;

    bool isIn() const { return (endpointAddress & 0x80) != 0; }
    std::uint8_t number() const { return endpointAddress & 0x0F; }
    bool operator==(const UsbPipe&) const = default;
};

// bmRequestType bits of a vendor request addressed to the device.
inline constexpr std::uint8_t kUsbVendorDeviceOut = 0x40;  // host to device
inline constexpr std::uint8_t kUsbVendorDeviceIn = 0xC0;   // device to host

struct UsbControlSetup {
    std::uint8_t requestType = kUsbVendorDeviceOut;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    // wLength is the size of the transfer's data.

    bool isIn() const { return (requestType & 0x80) != 0; }
};

enum class UsbTransferType { Control, Bulk, Interrupt };

struct UsbTransfer {
    UsbTransferType type = UsbTransferType::Bulk;
    std::uint8_t endpoint = 0;     // bulk and interrupt: endpoint address (its bit 7 gives the direction)
    UsbControlSetup setup;         // control only
    std::span<std::uint8_t> data;  // OUT: the bytes to send; IN: receives the bytes
    std::uint32_t timeoutMs = 0;   // 0: no limit

    bool isIn() const { return type == UsbTransferType::Control ? setup.isIn() : (endpoint & 0x80) != 0; }
};

using UsbCompletion = std::function<void(const Status& status, std::size_t transferred)>;

class UsbPort {
public:
    virtual ~UsbPort() = default;

    // Reads the device and configuration descriptors and selects the first configuration and its
    // first interface (alternate setting 0); then pipes() lists that interface's pipes.
    virtual Status selectConfiguration() = 0;
    virtual std::vector<UsbPipe> pipes() const = 0;

    // Hands a transfer to the bus. Success: the completion will run exactly once. Any other
    // result: the transfer was not started and the completion never runs.
    virtual Status submit(const UsbTransfer& transfer, UsbCompletion completion) = 0;

    // Cancels every transfer in flight; each completes with Cancelled (or with its real outcome
    // when it was already finishing). Returns at once; the completions follow.
    virtual void cancel() = 0;
};

}  // namespace platform
