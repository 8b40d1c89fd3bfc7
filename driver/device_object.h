// Driver and device objects: what the device manager, the driver's routines and the user-mode
// link share about the driver and each of its devices.
#pragma once

#include "driver/irp.h"
#include "driver/ntstatus.h"

#include "platform/usb/usb_port.h"

#include <cstdint>
#include <memory>
#include <string>

namespace usb2ykw {

struct DeviceObject;
struct DriverObject;
class DeviceNamespace;

// The bus's device: one arrived adapter with its port; the device object attached above it.
struct PhysicalDevice {
    std::uint64_t id = 0;
    std::unique_ptr<platform::UsbPort> port;
    DeviceObject* attachedDevice = nullptr;
};

// A user-mode link to a device (the socket a client opens); deleting it removes the link.
class UserLink {
public:
    virtual ~UserLink() = default;
    // The device has finished initialising: from now on clients are served.
    virtual void Enable() = 0;
};

// Makes the user-mode link named `name` for a device; null with a status on failure.
class UserLinkFactory {
public:
    virtual ~UserLinkFactory() = default;
    virtual std::unique_ptr<UserLink> CreateLink(const std::string& name, DeviceObject& device, NTSTATUS& status) = 0;
};

using DriverDispatch = NTSTATUS (*)(DeviceObject* device, Irp* irp);
using DriverStartIo = void (*)(DeviceObject* device, Irp* irp);
using DriverAddDevice = NTSTATUS (*)(DriverObject* driver, PhysicalDevice* physical);

inline constexpr std::uint32_t DO_DEVICE_INITIALIZING = 0x00000080;

struct DriverObject {
    DriverDispatch majorFunction[3] = {nullptr, nullptr, nullptr};  // Read, Write, DeviceControl
    DriverStartIo driverStartIo = nullptr;
    DriverAddDevice addDevice = nullptr;

    // Provided by the host of the driver (the daemon or a test).
    DeviceNamespace* names = nullptr;
    UserLinkFactory* links = nullptr;
    std::string registryPath;

    DriverDispatch Dispatch(MajorFunction major) const {
        switch (major) {
            case MajorFunction::Read: return majorFunction[0];
            case MajorFunction::Write: return majorFunction[1];
            case MajorFunction::DeviceControl: return majorFunction[2];
            case MajorFunction::Other: break;
        }
        return nullptr;
    }
};

class UsbDeviceBase;

struct DeviceObject {
    DriverObject* driver = nullptr;
    std::string name;  // "\Device\" + the device's name
    std::uint32_t deviceType = 0;
    std::uint32_t characteristics = 0;
    std::uint32_t flags = DO_DEVICE_INITIALIZING;
    UsbDeviceBase* extension = nullptr;
};

// Hands a packet to the driver's dispatch routine for its major function; a packet whose dispatch
// returned anything but STATUS_PENDING is already complete. Returns the dispatch's status.
NTSTATUS CallDriver(DeviceObject* device, Irp* irp);

}  // namespace usb2ykw
