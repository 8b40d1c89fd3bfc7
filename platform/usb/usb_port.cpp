/*
 * Maps each UsbStatus to a short lower-case text for messages; a value outside the named
 * enumerators falls out of the switch and reads "unknown".
 */
#include "platform/usb/usb_port.h"

namespace platform {

const char* usbStatusText(UsbStatus status) {
    switch (status) {
        case UsbStatus::Success: return "success";
        case UsbStatus::Stall: return "stalled";
        case UsbStatus::Timeout: return "timed out";
        case UsbStatus::Cancelled: return "cancelled";
        case UsbStatus::NoDevice: return "no device";
        case UsbStatus::Overflow: return "overflow";
        case UsbStatus::Error: return "error";
    }
    return "unknown";
}

}  // namespace platform
