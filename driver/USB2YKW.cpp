/*
 * Keeps one FPGA image for all devices behind a mutex, builds each device, maps its endpoints 1 to
 * 4 to pipe indices once resources are set up, and configures the FPGA. Configuration reads the
 * status word on endpoint 3, skips an FPGA already marked configured, brackets the image sent on
 * endpoint 4 with FPGA control requests 0, 2 and 1, then writes a fixed register list in order.
 * The pipes must be mapped before configuration, since every transfer names them.
 */
#include "driver/USB2YKW.h"

#include "driver/driver_log.h"
#include "driver/sram_address.h"
#include "driver/usb2ykw_ioctl.h"

#include <mutex>

namespace usb2ykw {

namespace {

struct RegisterSetting {
    std::uint16_t reg;
    std::uint16_t value;
};

// Register settings after the FPGA configuration, in order.
constexpr RegisterSetting kRegisterSettings[] = {{0x4F4, 1}, {0x4F5, 1}, {0x4F6, 0}, {0x4F7, 0}};

std::mutex& ImageMutex() {
    static std::mutex mutex;
    return mutex;
}

// Function-local statics give one image for the whole driver, created on first use; each access
// goes through ImageMutex.
std::shared_ptr<const std::vector<std::uint8_t>>& ImageSlot() {
    static std::shared_ptr<const std::vector<std::uint8_t>> image;
    return image;
}

}  // namespace

void SetFpgaImage(std::shared_ptr<const std::vector<std::uint8_t>> image) {
    std::lock_guard lock(ImageMutex());
    ImageSlot() = std::move(image);
}

std::shared_ptr<const std::vector<std::uint8_t>> FpgaImage() {
    std::lock_guard lock(ImageMutex());
    // A copy of the shared pointer is returned, so an image being sent stays alive even if
    // SetFpgaImage replaces it.
    return ImageSlot();
}

CUSB2YKW::CUSB2YKW(DriverObject* driver, PhysicalDevice* physical, const std::string& /*name*/,
                   std::uint32_t /*deviceType*/, const std::string& /*registryPath*/, unsigned instance,
                   DeviceObject** deviceOut, void* /*context*/)
    : UsbDeviceBase(driver, physical, *deviceOut, instance) {
    // The event is ready before any transfer can wait on it.
    completionEvent.Initialize(NotificationEvent, false);
    const NTSTATUS status = CreateWin32Name("USB2YKW" + std::to_string(instance));
    if (!NT_SUCCESS(status))
        ThrowStatusExceptionFromConstructor(status, "USB2YKW:CUSB2YKW::CUSB2YKW CreateWin32Name failed");
}

CUSB2YKW::~CUSB2YKW() {
    // The worker must be gone before the fields it uses.
    RemoveDevice();
}

NTSTATUS CUSB2YKW::PnpSetupDeviceResources() {
    const NTSTATUS status = UsbDeviceBase::PnpSetupDeviceResources();
    if (!NT_SUCCESS(status)) return status;
    pipeEndpoint1 = EndpointToEndpointIndex(1);
    pipeEndpoint2 = EndpointToEndpointIndex(2);
    pipeEndpoint3 = EndpointToEndpointIndex(3);
    pipeEndpoint4 = EndpointToEndpointIndex(4);
    // The configuration result is ignored; resource setup succeeds even when it fails.
    ConfigrationFPGA();
    return STATUS_SUCCESS;
}

std::uint32_t CUSB2YKW::EndpointToEndpointIndex(std::uint32_t endpoint) const {
    const auto& pipes = Pipes();
    for (std::uint32_t i = 0; i < pipes.size(); ++i) {
        if (pipes[i].number() == endpoint) return i;
    }
    // An endpoint with no pipe maps to index 0, not to kNoPipe.
    return 0;
}

bool CUSB2YKW::ConfigrationFPGA() {
    const auto image = FpgaImage();
    if (!image || image->empty()) {
        DriverLog("USB2YKW%u: no FPGA configuration image is configured; configuration skipped", Instance());
        return false;
    }

    Irp own;  // the request packet of the configuration
    std::uint8_t word[4] = {0, 0, 0, 0};
    std::uint32_t moved = 0;
    NTSTATUS status = BulkTransfer(&own, false, word, 4, true, pipeEndpoint3, &moved, timeOut, true, false);
    if (!NT_SUCCESS(status)) return false;
    // Bits 8-15 of the status word equal to 1 end configuration with false, the same result as a
    // failure.
    if (((LoadWord(word) >> 8) & 0xFF) == 1) return false;  // configured already

    std::uint32_t count = 0;
    auto fpgaControl = [&](std::uint16_t value) {
        return ClassOrVendorRequest(&own, false, nullptr, 0, URB_FUNCTION_VENDOR_DEVICE, kRequestFpgaControl, value, 0,
                                    true, &count, timeOut, false);
    };
    status = fpgaControl(0);
    if (NT_SUCCESS(status)) status = fpgaControl(2);
    if (NT_SUCCESS(status)) {
        // Copied because SendPieces takes writable data while the shared image is const.
        std::vector<std::uint8_t> data(*image);
        std::uint32_t handed = 0;
        status = SendPieces(&own, pipeEndpoint4, data.data(), static_cast<std::uint32_t>(data.size()), &handed, &moved);
    }
    if (NT_SUCCESS(status)) status = fpgaControl(1);
    if (!NT_SUCCESS(status)) return false;

    // Each register status overwrites the last, so only the final write decides the result.
    for (const RegisterSetting& setting : kRegisterSettings) {
        status = ClassOrVendorRequest(&own, false, nullptr, 0, URB_FUNCTION_VENDOR_DEVICE, kRequestSetRegister,
                                      setting.reg, setting.value, true, &count, timeOut, false);
    }
    return status == STATUS_SUCCESS;
}

}  // namespace usb2ykw
