// The request packet that carries one read, write or I/O control request from a user-mode client
// (or from the driver itself, for the packets of its own) to the device and back.
#pragma once

#include "driver/KEvent.h"
#include "driver/ntstatus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace usb2ykw {

enum class MajorFunction { Read, Write, DeviceControl, Other };

// Where a read's bytes go, in order, as they arrive (the caller's buffer, or a client's stream).
class IrpReadSink {
public:
    virtual ~IrpReadSink() = default;
    // False when the bytes cannot be taken (the client went away): the read ends.
    virtual bool Deliver(const std::uint8_t* data, std::size_t length) = 0;
    // The packet is complete: called once, just before its event is signalled, and no Deliver
    // follows.
    virtual void Finished() {}
};

struct Irp {
    MajorFunction major = MajorFunction::Other;

    // Read: the length and the sink (no sink: no buffer at all); write: the data.
    std::uint32_t length = 0;
    IrpReadSink* readSink = nullptr;
    std::vector<std::uint8_t> writeData;
    bool hasWriteData = true;

    // I/O control (buffered): the system buffer holds the input when the handler starts and
    // receives the output; it is max(in, out) bytes long.
    std::uint32_t ioControlCode = 0;
    std::uint32_t inputLength = 0;
    std::uint32_t outputLength = 0;
    std::vector<std::uint8_t> systemBuffer;

    // Results.
    NTSTATUS status = STATUS_PENDING;
    std::size_t information = 0;

    std::atomic<bool> cancel{false};
    bool pendingReturned = false;

    // Signalled once the packet is complete.
    CKEvent completed;

    Irp() { completed.Initialize(NotificationEvent, false); }
    Irp(const Irp&) = delete;
    Irp& operator=(const Irp&) = delete;
};

}  // namespace usb2ykw
