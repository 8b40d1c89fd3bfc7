// Hot-plug of USB devices: a monitor reports each matching device that arrives (with an open port
// to it) and each that leaves, to one listener, one call at a time, in the order of the events.
#pragma once

#include "platform/usb/usb_port.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class UsbDeviceListener {
public:
    virtual ~UsbDeviceListener() = default;
    // `id` names the device until it leaves; ids are never reused within one monitor.
    virtual void usbDeviceArrived(std::uint64_t id, std::unique_ptr<UsbPort> port) = 0;
    virtual void usbDeviceLeft(std::uint64_t id) = 0;
};

class UsbHotplugMonitor {
public:
    virtual ~UsbHotplugMonitor() = default;
    // Starts reporting; devices already present arrive first. A failure's message says why.
    virtual Status start(UsbDeviceListener& listener) = 0;
    // Stops reporting; returns once no listener call runs. Devices still present are not
    // reported as leaving: the listener lets go of their ports itself.
    virtual void stop() = 0;
};

// The libusb-1.0 monitor for devices with the given vendor and product ids.
std::unique_ptr<UsbHotplugMonitor> makeLibusbHotplugMonitor(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace platform
