// Reads, writes, the I/O control codes and the transfer engine of CUSB2YKW.
#include "driver/USB2YKW.h"
#include "driver/sram_address.h"
#include "driver/usb2ykw_ioctl.h"

#include <algorithm>
#include <cstring>

namespace usb2ykw {

// Recovers the device object from the device's extension pointer; the static completion routines
// use it to reach the instance whose fields they fill.
CUSB2YKW* CUSB2YKW::FromDevice(DeviceObject* device) { return static_cast<CUSB2YKW*>(device->extension); }

// ---------------------------------------------------------------------------------------------
// Transfer engine

NTSTATUS CUSB2YKW::WaitForTransfer(Irp* packet, NTSTATUS submitted, std::uint32_t timeoutMs) {
    // Anything but STATUS_PENDING means the submission already finished or failed, so there is
    // nothing to wait for and its status is the result.
    if (submitted != STATUS_PENDING) return submitted;
    // Converts milliseconds to 100 ns units, negated so the event wait treats it as relative: 5000
    // ms becomes -50,000,000.
    const std::int64_t relative = -static_cast<std::int64_t>(timeoutMs) * 10000;
    if (completionEvent.Wait(&relative) == STATUS_TIMEOUT) {
        IoCancelIrp(packet);
        // Waiting without limit after the cancel keeps the completion routine from writing into
        // the packet, which may be a local of ClassOrVendorRequest or BulkTransfer, or into the
        // shared fields after this call has returned.
        completionEvent.Wait();  // the completion routine still runs
        return STATUS_IO_TIMEOUT;
    }
    // Written by the completion routine before it signalled the event.
    return transferStatus;
}

NTSTATUS CUSB2YKW::ClassOrVendorRequest(Irp* irp, bool synchronous, std::uint8_t* buffer, std::uint32_t length,
                                        std::uint16_t /*urbFunction*/, std::uint8_t request, std::uint16_t value,
                                        std::uint16_t index, bool hostToDevice, std::uint32_t* transferred,
                                        std::uint32_t timeoutMs, bool ownPacket) {
    Irp own;
    // The driver's own local packet is used when asked for or when no packet is given; otherwise
    // the caller's packet carries the request and receives any device-to-host data.
    Irp* packet = ownPacket || irp == nullptr ? &own : irp;
    packet->information = 0;
    if (transferred != nullptr) *transferred = 0;

    // A zero time-out cannot become a wait, so it takes the synchronous path just as an explicit
    // synchronous call does.
    if (synchronous || timeoutMs == 0) {
        std::uint32_t moved = 0;
        const NTSTATUS status =
            SynchronousClassOrVendorRequest(buffer, length, request, value, index, hostToDevice, &moved);
        // On the synchronous path a staged device-to-host buffer, set up by
        // USB2YKWIoctlVendorRequest, is copied into the packet's system buffer here, bounded by
        // the bytes moved and the sizes of both buffers.
        if (NT_SUCCESS(status) && vendorInBuffer) {
            const std::size_t n = std::min<std::size_t>(moved, packet->systemBuffer.size());
            std::copy_n(vendorInBuffer->begin(), std::min(n, vendorInBuffer->size()), packet->systemBuffer.begin());
            packet->information = n;
        }
        // The staged buffer is dropped on success and failure alike, so it never outlives one
        // request.
        vendorInBuffer.reset();
        if (transferred != nullptr) *transferred = moved;
        return status;
    }

    // The shared fields are cleared and the event re-armed unsignalled before submission, because
    // the previous transfer left it set and a notification event stays set after a wait.
    transferStatus = STATUS_SUCCESS;
    vendorCount = 0;
    completionEvent.Initialize(NotificationEvent, false);
    const NTSTATUS submitted = AsynchronousClassOrVendorRequest(
        packet, buffer, length, request, value, index, hostToDevice, timeoutMs,
        packet == &own ? &CUSB2YKW::ClassOrVendorRequest_Complete2 : &CUSB2YKW::ClassOrVendorRequest_Complete);
    const NTSTATUS status = WaitForTransfer(packet, submitted, timeoutMs);
    // vendorCount is written by VendorCompletion; after a time-out it holds what the cancelled
    // completion reported.
    if (transferred != nullptr) *transferred = vendorCount;
    return status;
}

void CUSB2YKW::VendorCompletion(DeviceObject* device, Irp* irp, const UrbResult& urb) {
    CUSB2YKW* self = FromDevice(device);
    const std::uint32_t length = urb.transferLength;
    irp->information = 0;
    // The mapped USB status stands only on success; the failure branch below replaces it.
    irp->status = ntStatusFromUsb(urb.usbdStatus);
    // A cancelled packet gets no copied data, even if the device reported success.
    if (irp->cancel) self->vendorInBuffer.reset();
    if (urb.usbdStatus == platform::StatusCode::Ok) {
        if (self->vendorInBuffer) {
            const std::size_t n =
                std::min<std::size_t>({length, self->vendorInBuffer->size(), irp->systemBuffer.size()});
            std::copy_n(self->vendorInBuffer->begin(), n, irp->systemBuffer.begin());
            irp->information = n;
            self->vendorInBuffer.reset();
        }
    } else {
        // The bus's own expiry of the device's time-out is the time-out the engine waits for;
        // any other failure of the request is a plain failure.
        irp->status = urb.usbdStatus == platform::StatusCode::TimedOut ? STATUS_IO_TIMEOUT : STATUS_UNSUCCESSFUL;
        self->vendorInBuffer.reset();
    }
    // Status and count are published before Set, so the waiter in WaitForTransfer reads them only
    // once they are final.
    self->transferStatus = irp->status;
    self->vendorCount = static_cast<std::uint32_t>(irp->information);
    self->completionEvent.Set();
}

NTSTATUS CUSB2YKW::ClassOrVendorRequest_Complete(DeviceObject* device, Irp* irp, const UrbResult& urb) {
    if (irp->pendingReturned) irp->pendingReturned = true;  // the packet stays marked pending
    VendorCompletion(device, irp, urb);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS CUSB2YKW::ClassOrVendorRequest_Complete2(DeviceObject* device, Irp* irp, const UrbResult& urb) {
    VendorCompletion(device, irp, urb);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS CUSB2YKW::BulkTransfer(Irp* irp, bool synchronous, std::uint8_t* buffer, std::uint32_t length,
                                bool /*directionIn: the pipe decides*/, std::uint32_t pipeIndex,
                                std::uint32_t* transferred, std::uint32_t timeoutMs, bool interrupt, bool ownPacket) {
    Irp own;
    // Same packet choice as in ClassOrVendorRequest: a local packet when asked for or when none is
    // given.
    Irp* packet = ownPacket || irp == nullptr ? &own : irp;
    packet->information = 0;
    if (transferred != nullptr) *transferred = 0;

    // A zero time-out or a synchronous call uses the synchronous transfer; bulkCount is still
    // updated so it reflects the last transfer either way.
    if (synchronous || timeoutMs == 0) {
        std::uint32_t moved = 0;
        const NTSTATUS status = SynchronousBulkTransfer(buffer, length, pipeIndex, interrupt, &moved);
        bulkCount = moved;
        if (transferred != nullptr) *transferred = moved;
        return status;
    }

    transferStatus = STATUS_SUCCESS;
    bulkCount = 0;
    completionEvent.Initialize(NotificationEvent, false);
    // As in ClassOrVendorRequest, the local packet gets the routine without the pending-flag step.
    UsbCompletionRoutine routine =
        packet == &own ? &CUSB2YKW::BulkTransfer_Complete2 : &CUSB2YKW::BulkTransfer_Complete;
    // The interrupt flag selects an interrupt transfer, as used for the status word on endpoint 3;
    // otherwise a bulk transfer runs in the pipe's own direction.
    const NTSTATUS submitted = interrupt
                                   ? InterruptTransfer(packet, buffer, length, pipeIndex, timeoutMs, routine)
                                   : AsynchronousBulkTransfer(packet, buffer, length, pipeIndex, timeoutMs, routine);
    const NTSTATUS status = WaitForTransfer(packet, submitted, timeoutMs);
    if (transferred != nullptr) *transferred = bulkCount;
    return status;
}

NTSTATUS CUSB2YKW::BulkTransfer_Complete(DeviceObject* device, Irp* irp, const UrbResult& urb) {
    if (irp->pendingReturned) irp->pendingReturned = true;
    return BulkTransfer_Complete2(device, irp, urb);
}

NTSTATUS CUSB2YKW::BulkTransfer_Complete2(DeviceObject* device, Irp* irp, const UrbResult& urb) {
    CUSB2YKW* self = FromDevice(device);
    // The count is taken from the bus as is, without a bound by the requested length;
    // USB2YKWReadFile clamps it.
    self->bulkCount = urb.transferLength;
    irp->status = ntStatusFromUsb(urb.usbdStatus);
    self->transferStatus = irp->status;
    self->completionEvent.Set();
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends `length` bytes on a bulk OUT pipe in pieces of at most 4096 bytes, stopping at the first
// failure: `handed` sums the piece sizes given to the transfers, `moved` the bytes they moved.
NTSTATUS CUSB2YKW::SendPieces(Irp* irp, std::uint32_t pipe, std::uint8_t* data, std::uint32_t length,
                              std::uint32_t* handed, std::uint32_t* moved) {
    NTSTATUS status = STATUS_SUCCESS;
    *handed = 0;
    *moved = 0;
    std::uint32_t offset = 0;
    for (const std::uint32_t piece : SplitLength(length, GetPipeMaximumTransferSize())) {
        std::uint32_t n = 0;
        *handed += piece;
        // Each piece is an asynchronous bulk transfer with the device time-out, on the caller's
        // packet or on a local one when irp is null.
        status = BulkTransfer(irp, false, data + offset, piece, false, pipe, &n, timeOut, false, false);
        *moved += n;
        offset += piece;
        // The failing piece's size and moved bytes are already counted, so handed can exceed moved
        // by up to one piece.
        if (!NT_SUCCESS(status)) break;
    }
    return status;
}

// A host-to-device vendor request without data on a packet of the driver's own.
NTSTATUS CUSB2YKW::VendorCommand(std::uint8_t request, std::uint16_t value, std::uint16_t index) {
    std::uint32_t count = 0;
    // A null packet with ownPacket set sends the request on a local packet with no data stage.
    return ClassOrVendorRequest(nullptr, false, nullptr, 0, URB_FUNCTION_VENDOR_DEVICE, request, value, index, true,
                                &count, timeOut, true);
}

NTSTATUS CUSB2YKW::SendCommand(std::uint32_t command) {
    // The 32-bit command is split into the request's value (low half) and index (high half):
    // 0x00020001 gives value 1 and index 2.
    return VendorCommand(kRequestCommand, static_cast<std::uint16_t>(command & 0xFFFF),
                         static_cast<std::uint16_t>(command >> 16));
}

// ---------------------------------------------------------------------------------------------
// Reads and writes

// Sends the post-transfer command once (request 0x18) and consumes it. Its status becomes the
// result, except that a failed transfer stays failed whatever the command gives.
NTSTATUS CUSB2YKW::SendPostTransferCommand(std::uint32_t& command, NTSTATUS outcome) {
    const NTSTATUS commandStatus = SendCommand(command);
    // Clearing it means an armed command follows only one transfer; another SetOffset call must
    // arm it again.
    command = 0;
    return NT_SUCCESS(outcome) ? commandStatus : outcome;
}

NTSTATUS CUSB2YKW::USB2YKWWriteFile(Irp* irp) {
    // A write with no data succeeds at once and sends neither data nor the post-write command.
    if (!irp->hasWriteData || irp->writeData.empty()) return STATUS_SUCCESS;
    // writeData points into the packet's data only while the pieces are sent and is cleared before
    // returning.
    writeData = irp->writeData.data();
    std::uint32_t handed = 0;
    std::uint32_t total = 0;
    NTSTATUS status =
        SendPieces(irp, pipeEndpoint1, writeData, static_cast<std::uint32_t>(irp->writeData.size()), &handed, &total);
    // The post-write command follows even a failed data transfer, so once armed it is always
    // consumed; the data failure stays the result.
    if (postWriteCommand != 0) status = SendPostTransferCommand(postWriteCommand, status);
    writeData = nullptr;
    // The packet reports the bytes the device actually took, not the sizes handed out.
    irp->information = total;
    return status;
}

NTSTATUS CUSB2YKW::USB2YKWReadFile(Irp* irp) {
    // No sink or a zero length ends the read at once, with no announcement and no post-read
    // command.
    if (irp->readSink == nullptr || irp->length == 0) return STATUS_SUCCESS;
    // One bounce buffer of the pipe's maximum transfer size is reused for every transfer and
    // handed piece by piece to the sink.
    std::vector<std::uint8_t> piece(GetPipeMaximumTransferSize());
    readData = piece.data();
    NTSTATUS status = STATUS_SUCCESS;
    std::uint32_t total = 0;
    bool ended = false;  // a short piece or a client that went away ends the read
    for (const std::uint32_t block : SplitLength(irp->length, kMaximumReadBlock)) {
        // Checked at the top so a failed announcement or transfer, or an ended read, stops before
        // the next block is announced.
        if (!NT_SUCCESS(status) || ended) break;
        // Except in raw mode, each block is announced with request 0x0D, carrying the value and
        // index AnnouncementOf derives from the block's length, before its pieces are pulled.
        if (readCommand != kRawReads) {
            const ReadAnnouncement a = AnnouncementOf(block);
            status = VendorCommand(kRequestAnnounceRead, a.value, a.index);
            if (!NT_SUCCESS(status)) break;
        }
        for (const std::uint32_t size : SplitLength(block, GetPipeMaximumTransferSize())) {
            std::uint32_t n = 0;
            status = BulkTransfer(irp, false, readData, size, true, pipeEndpoint2, &n, timeOut, false, false);
            // The bus count is not bounded by BulkTransfer_Complete2, so it is clamped to the
            // piece size before delivery and counting.
            n = std::min(n, size);
            // A sink that refuses data ends the read as cancelled; the refused bytes are not added
            // to total.
            if (n > 0 && !irp->readSink->Deliver(readData, n)) {
                status = STATUS_CANCELLED;
                ended = true;
                break;
            }
            // Bytes of a failed piece are still counted, so information matches what reached the
            // sink.
            total += n;
            if (!NT_SUCCESS(status)) break;
            // A short piece means the device has no more data; the read ends without error and
            // with the smaller total.
            if (n < size) {
                ended = true;
                break;
            }
        }
    }
    // A read command armed by USB2YKWIoctlSetReadOffset is sent once after the read; 0 means none,
    // and raw mode never sends one.
    if (readCommand != 0 && readCommand != kRawReads) status = SendPostTransferCommand(readCommand, status);
    readData = nullptr;
    irp->information = total;
    return status;
}

// ---------------------------------------------------------------------------------------------
// Target SRAM

std::uint32_t CUSB2YKW::ReadTargetSRAM(Irp* irp, std::uint32_t address, std::uint32_t length, std::uint8_t* buffer,
                                       NTSTATUS* statusOut) {
    // SramAddressOf gives the word and page index that the address requests carry as value and
    // index.
    const SramAddress a = SramAddressOf(address);
    // Three steps in order: set the read address, announce the length, then one bulk IN transfer
    // on endpoint 2; any failure skips the rest.
    NTSTATUS status = VendorCommand(kRequestSetReadAddress, a.addressWord, a.pageIndex);
    if (NT_SUCCESS(status)) {
        const ReadAnnouncement n = AnnouncementOf(length);
        status = VendorCommand(kRequestAnnounceRead, n.value, n.index);
    }
    std::uint32_t moved = 0;
    if (NT_SUCCESS(status))
        status = BulkTransfer(irp, false, buffer, length, true, pipeEndpoint2, &moved, timeOut, false, false);
    if (statusOut != nullptr) *statusOut = status;
    // Bytes moved by a failed step are reported as 0; the cause goes to statusOut.
    return NT_SUCCESS(status) ? moved : 0;
}

std::uint32_t CUSB2YKW::WriteTargetSRAM(Irp* irp, std::uint32_t address, std::uint32_t length, std::uint8_t* buffer,
                                        NTSTATUS* statusOut) {
    const SramAddress a = SramAddressOf(address);
    // Set the write address, then one bulk OUT transfer of the whole length on endpoint 1.
    NTSTATUS status = VendorCommand(kRequestSetWriteAddress, a.addressWord, a.pageIndex);
    std::uint32_t moved = 0;
    if (NT_SUCCESS(status))
        status = BulkTransfer(irp, false, buffer, length, false, pipeEndpoint1, &moved, timeOut, false, false);
    if (statusOut != nullptr) *statusOut = status;
    return NT_SUCCESS(status) ? moved : 0;
}

// ---------------------------------------------------------------------------------------------
// I/O control

NTSTATUS CUSB2YKW::USB2YKWIoctlVendorRequest(Irp* irp, std::uint32_t in, std::uint32_t out) {
    // The system buffer must hold at least the request header.
    if (in < kVendorRequestHeaderSize) return STATUS_INVALID_PARAMETER;
    const VendorRequestHeader header = LoadVendorRequestHeader(irp->systemBuffer.data());
    std::uint8_t* buffer = nullptr;
    bool hostToDevice;
    // A non-zero output length makes the request device-to-host, and the output must take wLength
    // bytes.
    if (out > 0) {
        if (out < header.wLength) return STATUS_INVALID_PARAMETER;
        hostToDevice = false;
        if (header.wLength > 0) {
            // Data from the device lands in this staged buffer and is copied into the system
            // buffer by the synchronous path or by VendorCompletion.
            vendorInBuffer = std::make_unique<std::vector<std::uint8_t>>(header.wLength);
            buffer = vendorInBuffer->data();
        }
    } else {
        // Host-to-device: the data follows the header in the system buffer, so the input must hold
        // both.
        if (in < kVendorRequestHeaderSize + header.wLength) return STATUS_INVALID_PARAMETER;
        hostToDevice = true;
        buffer = irp->systemBuffer.data() + kVendorRequestHeaderSize;
    }
    std::uint32_t transferred = 0;
    const NTSTATUS status =
        ClassOrVendorRequest(irp, false, buffer, header.wLength, URB_FUNCTION_VENDOR_DEVICE, header.bRequest,
                             header.wValue, header.wIndex, hostToDevice, &transferred, timeOut, false);
    vendorInBuffer.reset();  // released on every way out
    // Only a successful device-to-host request keeps the byte count set during the transfer.
    if (!NT_SUCCESS(status) || hostToDevice) irp->information = 0;
    return status;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlSetMsTimeOut(Irp* irp, std::uint32_t in, std::uint32_t out) {
    // At least one of input or output must hold a 32-bit word.
    if (in < 4 && out < 4) return STATUS_INVALID_PARAMETER;
    // With both buffers the call swaps: the new time-out in milliseconds is taken and the old one
    // returned; setting 0 makes later transfers run synchronously.
    const std::uint32_t previous = timeOut;
    if (in >= 4) timeOut = LoadWord(irp->systemBuffer.data());
    if (out >= 4) {
        StoreWord(irp->systemBuffer.data(), previous);
        irp->information = 4;
    }
    return STATUS_SUCCESS;
}

// The two offset codes: the address (and the command) from the input, request 0x0B or 0x0C for
// the address on the user's packet (its status is not reported), the previous address as output.
// A read command of 0xFFFFFFFF (raw reads) sends and returns nothing.
NTSTATUS CUSB2YKW::SetOffset(Irp* irp, std::uint32_t in, std::uint32_t out, std::uint32_t& address,
                             std::uint32_t& command, std::uint8_t request) {
    const std::uint32_t previous = address;
    // The armed command is cleared on every call, so a call without an 8-byte input disarms it.
    command = 0;
    if (in >= 4) {
        address = LoadWord(irp->systemBuffer.data());
        if (in >= 8) command = LoadWord(irp->systemBuffer.data() + 4);
        // Raw reads store the address but send nothing to the device and return before the
        // previous address is written out.
        if (request == kRequestSetReadAddress && command == kRawReads) return STATUS_SUCCESS;
        const SramAddress a = SramAddressOf(address);
        std::uint32_t count = 0;
        // The request's status is not checked; the call succeeds whenever a buffer length allowed
        // it.
        ClassOrVendorRequest(irp, false, nullptr, 0, URB_FUNCTION_VENDOR_DEVICE, request, a.addressWord, a.pageIndex,
                             true, &count, timeOut, false);
    }
    irp->information = 0;
    if (out >= 4) {
        StoreWord(irp->systemBuffer.data(), previous);
        irp->information = 4;
    }
    // Success needs a 4-byte input or output; with neither, only the cleared command changed.
    return in >= 4 || out >= 4 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlSetWriteOffset(Irp* irp, std::uint32_t in, std::uint32_t out) {
    return SetOffset(irp, in, out, writeAddress, postWriteCommand, kRequestSetWriteAddress);
}

NTSTATUS CUSB2YKW::USB2YKWIoctlSetReadOffset(Irp* irp, std::uint32_t in, std::uint32_t out) {
    return SetOffset(irp, in, out, readAddress, readCommand, kRequestSetReadAddress);
}

NTSTATUS CUSB2YKW::USB2YKWIoctlReadStatus(Irp* irp, std::uint32_t /*in*/, std::uint32_t out) {
    // An output too small for the word is not an error; nothing is read.
    if (out < 4) return STATUS_SUCCESS;
    std::uint32_t moved = 0;
    const NTSTATUS status =
        BulkTransfer(irp, false, irp->systemBuffer.data(), 4, true, pipeEndpoint3, &moved, timeOut, true, false);
    irp->information = NT_SUCCESS(status) ? 4 : 0;
    return status;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlInitDevice(Irp* /*irp*/, std::uint32_t, std::uint32_t) {
    // The configuration result is ignored; the call always reports success.
    ConfigrationFPGA();
    return STATUS_SUCCESS;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlResetPipe(Irp*, std::uint32_t, std::uint32_t) { return STATUS_SUCCESS; }

// Request 0x13 (own packet): the EEPROM window's size S (bits 0-15) and SRAM address P (bits 16-31).
NTSTATUS CUSB2YKW::ReadEepromWindow(std::uint32_t& size, std::uint32_t& address) {
    std::uint8_t window[4] = {0, 0, 0, 0};
    std::uint32_t count = 0;
    // Device-to-host with no staged buffer, so the four bytes land directly in window.
    const NTSTATUS status = ClassOrVendorRequest(nullptr, false, window, 4, URB_FUNCTION_VENDOR_DEVICE,
                                                 kRequestEepromWindow, 0, 0, false, &count, timeOut, true);
    // Decoded even when the request failed; callers check the status first. A word of 0x00100200
    // gives size 0x200 (512) and address 0x10.
    const std::uint32_t word = LoadWord(window);
    size = word & 0xFFFF;
    address = word >> 16;
    return status;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlWriteEEPROM(Irp* irp, std::uint32_t in, std::uint32_t out) {
    if (in == 0) return STATUS_INVALID_PARAMETER;
    std::uint32_t size = 0;
    std::uint32_t address = 0;
    NTSTATUS status = ReadEepromWindow(size, address);
    if (!NT_SUCCESS(status)) return status;
    // At most one window is written: 1000 input bytes with a 512-byte window stage 512.
    const std::uint32_t n = std::min(in, size);
    NTSTATUS staging = STATUS_SUCCESS;
    const std::uint32_t staged = WriteTargetSRAM(irp, address, n, irp->systemBuffer.data(), &staging);
    // The EEPROM is not overwritten with a window that was not (fully) staged.
    if (!NT_SUCCESS(staging)) return staging;
    if (staged != n) return STATUS_UNSUCCESSFUL;
    // Only once the whole window is staged in SRAM is the adapter told to store it.
    status = VendorCommand(kRequestStoreEeprom, 0, 0);
    irp->information = 0;
    if (NT_SUCCESS(status) && out >= 4) {
        // The output reports the number of bytes stored.
        StoreWord(irp->systemBuffer.data(), n);
        irp->information = 4;
    }
    return status;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlReadEEPROM(Irp* irp, std::uint32_t /*in*/, std::uint32_t out) {
    if (out == 0) return STATUS_INVALID_PARAMETER;
    std::uint32_t size = 0;
    std::uint32_t address = 0;
    NTSTATUS status = ReadEepromWindow(size, address);
    if (!NT_SUCCESS(status)) return status;
    // The output must take the whole window; a shorter buffer fails before anything is loaded.
    if (out < size) return STATUS_INVALID_PARAMETER;
    // The EEPROM is loaded into the SRAM window first, then the window is read back through
    // ReadTargetSRAM.
    status = VendorCommand(kRequestLoadEeprom, 0, 0);
    if (!NT_SUCCESS(status)) return status;
    NTSTATUS reading = STATUS_SUCCESS;
    const std::uint32_t got = ReadTargetSRAM(irp, address, size, irp->systemBuffer.data(), &reading);
    irp->information = 0;
    if (got == size) {
        irp->information = size;
        return STATUS_SUCCESS;
    }
    // A failed or short read of the window is reported, not passed off as success.
    return NT_SUCCESS(reading) ? STATUS_UNSUCCESSFUL : reading;
}

NTSTATUS CUSB2YKW::USB2YKWIoctlSendFPGA(Irp* irp, std::uint32_t in, std::uint32_t /*out*/) {
    if (in == 0) return STATUS_INVALID_PARAMETER;
    std::uint32_t handed = 0;
    std::uint32_t moved = 0;
    // The image goes out on endpoint 4 in the same pieces as writes.
    const NTSTATUS status = SendPieces(irp, pipeEndpoint4, irp->systemBuffer.data(), in, &handed, &moved);
    // The sizes handed out are reported, not the bytes the device took.
    irp->information = handed;
    return status;
}

}  // namespace usb2ykw
