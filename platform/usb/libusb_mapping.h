// What the libusb-1.0 backend takes from libusb: its status codes and the pipes of the interface
// it selects. Kept apart so that both can be checked on descriptors built in memory.
#pragma once

#include "platform/usb/usb_port.h"

#include <libusb-1.0/libusb.h>

#include <vector>

namespace platform {

Status usbStatusFromTransferStatus(libusb_transfer_status status);
Status usbStatusFromLibusbError(int error);

// The interface a device is driven through: the first interface of the configuration, in its
// alternate setting 0 (the first alternate setting when none is numbered 0); null when the
// configuration has no interface.
const libusb_interface_descriptor* selectedInterface(const libusb_config_descriptor& config);

// The interface's pipes in descriptor order.
std::vector<UsbPipe> pipesOfInterface(const libusb_interface_descriptor& interface);

}  // namespace platform
