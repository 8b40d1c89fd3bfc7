/*
 * Maps a bus transfer status to the NTSTATUS a packet completes with; any code without its own
 * case becomes STATUS_UNSUCCESSFUL.
 */
#include "driver/ntstatus.h"

namespace usb2ykw {

NTSTATUS ntStatusFromUsb(const platform::Status& status) {
    switch (status.code()) {
        case platform::StatusCode::Ok: return STATUS_SUCCESS;
        case platform::StatusCode::TimedOut: return STATUS_IO_TIMEOUT;
        case platform::StatusCode::Cancelled: return STATUS_CANCELLED;
        case platform::StatusCode::NoDevice: return STATUS_DEVICE_NOT_CONNECTED;
        case platform::StatusCode::Overflow: return STATUS_DATA_OVERRUN;
        default: break;  // Stall, Failed: no closer NT status
    }
    return STATUS_UNSUCCESSFUL;
}

}  // namespace usb2ykw
