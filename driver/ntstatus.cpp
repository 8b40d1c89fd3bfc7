#include "driver/ntstatus.h"

namespace usb2ykw {

NTSTATUS ntStatusFromUsb(platform::UsbStatus status) {
    switch (status) {
        case platform::UsbStatus::Success: return STATUS_SUCCESS;
        case platform::UsbStatus::Timeout: return STATUS_IO_TIMEOUT;
        case platform::UsbStatus::Cancelled: return STATUS_CANCELLED;
        case platform::UsbStatus::NoDevice: return STATUS_DEVICE_NOT_CONNECTED;
        case platform::UsbStatus::Overflow: return STATUS_DATA_OVERRUN;
        case platform::UsbStatus::Stall:
        case platform::UsbStatus::Error: break;
    }
    return STATUS_UNSUCCESSFUL;
}

}  // namespace usb2ykw
