/*
 * Wires the driver's routines into the driver object and creates, removes and dispatches to
 * USB2YKW<n> devices. CreateDevice reserves the name, allocates the device, then builds its
 * CUSB2YKW extension, undoing the earlier steps when a later one fails. Dispatch runs the
 * prologue, refuses what cannot be served, and queues the rest; StartIo later runs each queued
 * packet's method.
 */
#include "driver/drventry.h"

#include "driver/device_namespace.h"
#include "driver/usb2ykw_ioctl.h"

#include <new>

namespace usb2ykw {

namespace {

// The dispatch registration of a Plug and Play driver.
class PnpDriverRegistration {
public:
    // The registry path stored here is the one USB2YKWAddDevice later passes on to CreateDevice.
    PnpDriverRegistration(DriverObject* driver, const std::string& registryPath) : driver_(driver) {
        driver_->registryPath = registryPath;
    }
    void SetStartIo(DriverStartIo routine) { driver_->driverStartIo = routine; }
    void SetDispatch(MajorFunction major, DriverDispatch routine) {
        // Read goes to slot 0, Write to slot 1, and every other major function, DeviceControl
        // included, goes to slot 2.
        driver_->majorFunction[major == MajorFunction::Read ? 0 : major == MajorFunction::Write ? 1 : 2] = routine;
    }
    void SetAddDevice(DriverAddDevice routine) { driver_->addDevice = routine; }

private:
    DriverObject* driver_;
};

const std::string kDevicePrefix = "\\Device\\";

CUSB2YKW* Extension(DeviceObject* device) { return static_cast<CUSB2YKW*>(device->extension); }

}  // namespace

NTSTATUS DriverEntry(DriverObject* driver, const std::string& registryPath) {
    // The registration is a short-lived helper: each setter writes straight into the driver
    // object, so deleting it afterwards leaves the routines in place.
    auto* registration = new (std::nothrow) PnpDriverRegistration(driver, registryPath);
    if (registration == nullptr) return STATUS_NO_MEMORY;
    registration->SetStartIo(&USB2YKWStartIo);
    registration->SetDispatch(MajorFunction::Write, &USB2YKWWriteDispatch);
    registration->SetDispatch(MajorFunction::Read, &USB2YKWReadDispatch);
    registration->SetDispatch(MajorFunction::DeviceControl, &USB2YKWIoctlDispatch);
    registration->SetAddDevice(&USB2YKWAddDevice);
    delete registration;
    return STATUS_SUCCESS;
}

NTSTATUS USB2YKWAddDevice(DriverObject* driver, PhysicalDevice* physical) {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // Tries USB2YKW0 upward. Any failure, such as a name collision when the name is taken, moves
    // on to the next n; if all 128 fail, the status of the last attempt is returned.
    for (unsigned n = 0; n < kMaximumInstances; ++n) {
        const std::string name = "USB2YKW" + std::to_string(n);
        CUSB2YKW* object = nullptr;
        DeviceObject* device = nullptr;
        status = CreateDevice(driver, physical, name, FILE_DEVICE_UNKNOWN, driver->registryPath, n, &object, &device,
                              nullptr, 0, false, 0);
        if (NT_SUCCESS(status)) {
            device->flags &= ~DO_DEVICE_INITIALIZING;
            if (object->Link() != nullptr) object->Link()->Enable();
            return STATUS_SUCCESS;
        }
    }
    return status;
}

NTSTATUS CreateDevice(DriverObject* driver, PhysicalDevice* physical, const std::string& name, std::uint32_t deviceType,
                      const std::string& registryPath, unsigned instance, CUSB2YKW** objectOut,
                      DeviceObject** deviceOut, void* context, std::uint32_t characteristics, bool /*exclusive*/,
                      std::uint32_t /*flags*/) {
    *objectOut = nullptr;
    *deviceOut = nullptr;
    const std::string deviceName = kDevicePrefix + name;
    // Without a name table the check is skipped; otherwise a taken name fails before anything is
    // allocated.
    if (driver->names != nullptr && !driver->names->Create(deviceName)) return STATUS_OBJECT_NAME_COLLISION;
    auto* device = new (std::nothrow) DeviceObject;
    if (device == nullptr) {
        if (driver->names != nullptr) driver->names->Delete(deviceName);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    device->driver = driver;
    device->name = deviceName;
    device->deviceType = deviceType;
    device->characteristics = characteristics;
    *deviceOut = device;
    try {
        // Plain new is used here, so a bad_alloc or a StatusException from the constructor lands
        // in the handlers below. The constructor is handed deviceOut, which already points at the
        // new device.
        auto* object = new CUSB2YKW(driver, physical, name, deviceType, registryPath, instance, deviceOut, context);
        device->extension = object;
        *objectOut = object;
        return STATUS_SUCCESS;
    } catch (const StatusException& e) {
        // What was made goes again; the device object output is cleared.
        if (driver->names != nullptr) driver->names->Delete(deviceName);
        delete device;
        *deviceOut = nullptr;
        return e.status;
    } catch (const std::bad_alloc&) {
        if (driver->names != nullptr) driver->names->Delete(deviceName);
        delete device;
        *deviceOut = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
}

// A null device is ignored. The extension's RemoveDevice runs before the extension is deleted;
// then the name is released and the device is freed, in the reverse order of creation.
void DeleteDevice(DeviceObject* device) {
    if (device == nullptr) return;
    CUSB2YKW* object = Extension(device);
    if (object != nullptr) {
        object->RemoveDevice();
        delete object;
    }
    if (device->driver->names != nullptr) device->driver->names->Delete(device->name);
    delete device;
}

namespace {

// Read and write dispatch: the prologue, then a length of 0 fails at once and anything else joins
// the device queue.
NTSTATUS QueueTransferRequest(DeviceObject* device, Irp* irp, std::size_t length) {
    CUSB2YKW* object = Extension(device);
    NTSTATUS status;
    if (!object->IrpPrologue(irp, status)) return status;
    // The information field is reset before either outcome, so a rejected packet reports 0 bytes.
    irp->information = 0;
    if (length == 0) {
        UsbDeviceBase::CompleteIrp(irp, STATUS_INVALID_PARAMETER);
        return STATUS_INVALID_PARAMETER;
    }
    object->QueueIrp(irp);
    return STATUS_PENDING;
}

}  // namespace

NTSTATUS USB2YKWWriteDispatch(DeviceObject* device, Irp* irp) {
    // For a write the length checked is the size of the data; a read uses its requested length
    // instead.
    return QueueTransferRequest(device, irp, irp->writeData.size());
}

NTSTATUS USB2YKWReadDispatch(DeviceObject* device, Irp* irp) { return QueueTransferRequest(device, irp, irp->length); }

namespace {

using IoctlHandler = NTSTATUS (CUSB2YKW::*)(Irp*, std::uint32_t, std::uint32_t);

IoctlHandler HandlerFor(std::uint32_t code) {
    switch (code) {
        case IOCTL_USB2YKW_VENDOR_REQUEST: return &CUSB2YKW::USB2YKWIoctlVendorRequest;
        case IOCTL_USB2YKW_SET_MS_TIMEOUT: return &CUSB2YKW::USB2YKWIoctlSetMsTimeOut;
        case IOCTL_USB2YKW_SET_WRITE_OFFSET: return &CUSB2YKW::USB2YKWIoctlSetWriteOffset;
        case IOCTL_USB2YKW_SET_READ_OFFSET: return &CUSB2YKW::USB2YKWIoctlSetReadOffset;
        case IOCTL_USB2YKW_READ_STATUS: return &CUSB2YKW::USB2YKWIoctlReadStatus;
        case IOCTL_USB2YKW_INIT_DEVICE: return &CUSB2YKW::USB2YKWIoctlInitDevice;
        case IOCTL_USB2YKW_RESET_PIPE: return &CUSB2YKW::USB2YKWIoctlResetPipe;
        case IOCTL_USB2YKW_WRITE_EEPROM: return &CUSB2YKW::USB2YKWIoctlWriteEEPROM;
        case IOCTL_USB2YKW_READ_EEPROM: return &CUSB2YKW::USB2YKWIoctlReadEEPROM;
        case IOCTL_USB2YKW_SEND_FPGA: return &CUSB2YKW::USB2YKWIoctlSendFPGA;
        default: return nullptr;
    }
}

}  // namespace

// I/O control requests join the device queue, so that they never overlap a read, a write or each
// other on the device; the worker runs their handlers in arrival order.
NTSTATUS USB2YKWIoctlDispatch(DeviceObject* device, Irp* irp) {
    CUSB2YKW* object = Extension(device);
    NTSTATUS status;
    if (!object->IrpPrologue(irp, status)) return status;
    irp->information = 0;
    // An unknown code is refused here rather than in StartIo, so it never takes a place in the
    // queue.
    if (HandlerFor(irp->ioControlCode) == nullptr) {
        UsbDeviceBase::CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The system buffer is grown, zero-filled, to max(in, out) and never shrunk. For example, in 4
    // and out 64 gives a 64-byte buffer, so an output longer than the input has room.
    const std::size_t size = std::max(irp->inputLength, irp->outputLength);
    if (irp->systemBuffer.size() < size) irp->systemBuffer.resize(size, 0);
    object->QueueIrp(irp);
    return STATUS_PENDING;
}

void USB2YKWStartIo(DeviceObject* device, Irp* irp) {
    CUSB2YKW* object = Extension(device);
    // A packet cancelled while it waited in the queue completes with STATUS_CANCELLED, and the
    // next packet starts without touching the device.
    if (UsbDeviceBase::CheckIrpCanceled(irp)) {
        object->CompleteIrpAndStartNext(irp, STATUS_CANCELLED);
        return;
    }
    irp->information = 0;
    NTSTATUS status;
    switch (irp->major) {
        case MajorFunction::Read: status = object->USB2YKWReadFile(irp); break;
        case MajorFunction::Write: status = object->USB2YKWWriteFile(irp); break;
        case MajorFunction::DeviceControl: {
            IoctlHandler handler = HandlerFor(irp->ioControlCode);
            // The handler is looked up again. Dispatch already refused unknown codes, so the null
            // case serves only as a guard.
            status = handler == nullptr ? STATUS_INVALID_DEVICE_REQUEST
                                        : (object->*handler)(irp, irp->inputLength, irp->outputLength);
            break;
        }
        default: status = STATUS_INVALID_DEVICE_REQUEST; break;
    }
    // A handler that returns STATUS_PENDING keeps the packet and must complete it itself;
    // otherwise the packet is completed here and the queue moves on.
    if (status != STATUS_PENDING) object->CompleteIrpAndStartNext(irp, status);
}

}  // namespace usb2ykw
