// CUSB2YKW: the device class of the USB adapter to the console's external bus. One object per
// adapter, named USB2YKW<n>; it maps the adapter's four endpoints to pipes at start, configures
// the adapter's FPGA, and carries out reads, writes and the I/O control codes (Ioctlrw.cpp).
#pragma once

#include "driver/KEvent.h"
#include "driver/irp.h"
#include "driver/ntstatus.h"
#include "driver/usb_device_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usb2ykw {

inline constexpr std::uint32_t kDefaultTimeoutMs = 5000;
inline constexpr std::uint32_t kNoPipe = 0xFFFFFFFF;
inline constexpr std::uint32_t kRawReads = 0xFFFFFFFF;
inline constexpr std::uint16_t URB_FUNCTION_VENDOR_DEVICE = 0x17;

// Vendor requests of the adapter.
inline constexpr std::uint8_t kRequestFpgaControl = 0x01;
inline constexpr std::uint8_t kRequestSetRegister = 0x03;
inline constexpr std::uint8_t kRequestSetReadAddress = 0x0B;
inline constexpr std::uint8_t kRequestSetWriteAddress = 0x0C;
inline constexpr std::uint8_t kRequestAnnounceRead = 0x0D;
inline constexpr std::uint8_t kRequestStoreEeprom = 0x11;
inline constexpr std::uint8_t kRequestLoadEeprom = 0x12;
inline constexpr std::uint8_t kRequestEepromWindow = 0x13;
inline constexpr std::uint8_t kRequestCommand = 0x18;

// The FPGA configuration image the adapter needs; it comes with the adapter, so the host loads
// it from a file (Usb2ykwSettings) and hands it to the driver. Shared by all devices.
void SetFpgaImage(std::shared_ptr<const std::vector<std::uint8_t>> image);
std::shared_ptr<const std::vector<std::uint8_t>> FpgaImage();

class CUSB2YKW : public UsbDeviceBase {
public:
    CUSB2YKW(DriverObject* driver, PhysicalDevice* physical, const std::string& name, std::uint32_t deviceType,
             const std::string& registryPath, unsigned instance, DeviceObject** deviceOut, void* context);
    ~CUSB2YKW() override;

    NTSTATUS PnpSetupDeviceResources() override;
    std::uint32_t EndpointToEndpointIndex(std::uint32_t endpoint) const;
    bool ConfigrationFPGA();

    // Reads and writes (StartIo).
    NTSTATUS USB2YKWWriteFile(Irp* irp);
    NTSTATUS USB2YKWReadFile(Irp* irp);

    // I/O control handlers; `in` and `out` are the buffer lengths.
    NTSTATUS USB2YKWIoctlVendorRequest(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlSetMsTimeOut(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlSetWriteOffset(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlSetReadOffset(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlReadStatus(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlInitDevice(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlResetPipe(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlWriteEEPROM(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlReadEEPROM(Irp* irp, std::uint32_t in, std::uint32_t out);
    NTSTATUS USB2YKWIoctlSendFPGA(Irp* irp, std::uint32_t in, std::uint32_t out);

    // The transfer engine. A null packet stands for a packet of the driver's own.
    NTSTATUS ClassOrVendorRequest(Irp* irp, bool synchronous, std::uint8_t* buffer, std::uint32_t length,
                                  std::uint16_t urbFunction, std::uint8_t request, std::uint16_t value,
                                  std::uint16_t index, bool hostToDevice, std::uint32_t* transferred,
                                  std::uint32_t timeoutMs, bool ownPacket);
    NTSTATUS BulkTransfer(Irp* irp, bool synchronous, std::uint8_t* buffer, std::uint32_t length, bool directionIn,
                          std::uint32_t pipeIndex, std::uint32_t* transferred, std::uint32_t timeoutMs, bool interrupt,
                          bool ownPacket);
    static NTSTATUS ClassOrVendorRequest_Complete(DeviceObject* device, Irp* irp, const UrbResult& urb);
    static NTSTATUS ClassOrVendorRequest_Complete2(DeviceObject* device, Irp* irp, const UrbResult& urb);
    static NTSTATUS BulkTransfer_Complete(DeviceObject* device, Irp* irp, const UrbResult& urb);
    static NTSTATUS BulkTransfer_Complete2(DeviceObject* device, Irp* irp, const UrbResult& urb);

    // Target SRAM through the adapter: bytes moved, 0 on failure; `status` (when given) receives
    // the status of the step that ended it.
    std::uint32_t ReadTargetSRAM(Irp* irp, std::uint32_t address, std::uint32_t length, std::uint8_t* buffer,
                                 NTSTATUS* status = nullptr);
    std::uint32_t WriteTargetSRAM(Irp* irp, std::uint32_t address, std::uint32_t length, std::uint8_t* buffer,
                                  NTSTATUS* status = nullptr);

    // --- state (public for the device's tests and the dispatch routines) ---
    std::uint8_t* writeData = nullptr;
    std::uint8_t* readData = nullptr;
    std::unique_ptr<std::vector<std::uint8_t>> vendorInBuffer;
    NTSTATUS transferStatus = STATUS_SUCCESS;
    std::uint32_t timeOut = kDefaultTimeoutMs;
    CKEvent completionEvent;
    std::uint32_t pipeEndpoint1 = kNoPipe;
    std::uint32_t pipeEndpoint2 = kNoPipe;
    std::uint32_t pipeEndpoint3 = kNoPipe;
    std::uint32_t pipeEndpoint4 = kNoPipe;
    std::uint32_t vendorCount = 0;
    std::uint32_t bulkCount = 0;
    std::uint32_t writeAddress = 0;
    std::uint32_t readAddress = 0;
    std::uint32_t postWriteCommand = 0;
    std::uint32_t readCommand = 0;

private:
    static CUSB2YKW* FromDevice(DeviceObject* device);
    static void VendorCompletion(DeviceObject* device, Irp* irp, const UrbResult& urb);
    NTSTATUS WaitForTransfer(Irp* packet, NTSTATUS submitted, std::uint32_t timeoutMs);
    NTSTATUS VendorCommand(std::uint8_t request, std::uint16_t value, std::uint16_t index);
    NTSTATUS SendCommand(std::uint32_t command);
    NTSTATUS SendPostTransferCommand(std::uint32_t& command, NTSTATUS outcome);
    NTSTATUS SetOffset(Irp* irp, std::uint32_t in, std::uint32_t out, std::uint32_t& address, std::uint32_t& command,
                       std::uint8_t request);
    NTSTATUS ReadEepromWindow(std::uint32_t& size, std::uint32_t& address);
    NTSTATUS SendPieces(Irp* irp, std::uint32_t pipe, std::uint8_t* data, std::uint32_t length, std::uint32_t* handed,
                        std::uint32_t* moved);
};

}  // namespace usb2ykw
