/*
 * Pure translations from libusb to the backend's own types: transfer statuses and error codes
 * become StatusCode values, and a configuration descriptor yields the interface and pipe list
 * LibusbPort uses. The functions only read their inputs and never touch a device.
 */
#include "platform/usb/libusb_mapping.h"

namespace platform {

Status usbStatusFromTransferStatus(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED: return StatusCode::Ok;
        case LIBUSB_TRANSFER_TIMED_OUT: return StatusCode::TimedOut;
        case LIBUSB_TRANSFER_CANCELLED: return StatusCode::Cancelled;
        case LIBUSB_TRANSFER_STALL: return StatusCode::Stall;
        case LIBUSB_TRANSFER_NO_DEVICE: return StatusCode::NoDevice;
        case LIBUSB_TRANSFER_OVERFLOW: return StatusCode::Overflow;
        // A generic transfer error and any value outside the listed ones map to Failed.
        case LIBUSB_TRANSFER_ERROR: break;
    }
    return StatusCode::Failed;
}

Status usbStatusFromLibusbError(int error) {
    switch (error) {
        case LIBUSB_SUCCESS: return StatusCode::Ok;
        case LIBUSB_ERROR_TIMEOUT: return StatusCode::TimedOut;
        // A pipe error is libusb's report of an endpoint stall.
        case LIBUSB_ERROR_PIPE: return StatusCode::Stall;
        case LIBUSB_ERROR_NO_DEVICE: return StatusCode::NoDevice;
        case LIBUSB_ERROR_OVERFLOW: return StatusCode::Overflow;
        // An interrupted call is reported as Cancelled; access, busy and other errors become
        // Failed.
        case LIBUSB_ERROR_INTERRUPTED: return StatusCode::Cancelled;
        default: return StatusCode::Failed;
    }
}

const libusb_interface_descriptor* selectedInterface(const libusb_config_descriptor& config) {
    if (config.bNumInterfaces == 0 || config.interface == nullptr) return nullptr;
    const libusb_interface& first = config.interface[0];
    if (first.num_altsetting <= 0 || first.altsetting == nullptr) return nullptr;
    // Only interface 0 is considered; with alternate settings numbered 1 and 0 the second entry is
    // returned, with 2 and 3 the first.
    for (int i = 0; i < first.num_altsetting; ++i) {
        if (first.altsetting[i].bAlternateSetting == 0) return &first.altsetting[i];
    }
    return &first.altsetting[0];
}

std::vector<UsbPipe> pipesOfInterface(const libusb_interface_descriptor& interface) {
    std::vector<UsbPipe> pipes;
    if (interface.endpoint == nullptr) return pipes;
    for (int i = 0; i < interface.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& e = interface.endpoint[i];
        UsbPipe pipe;
        pipe.endpointAddress = e.bEndpointAddress;
        // The mask leaves the two transfer-type bits, so the default case is the interrupt type,
        // the one value not listed.
        switch (e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) {
            case LIBUSB_ENDPOINT_TRANSFER_TYPE_CONTROL: pipe.type = UsbEndpointType::Control; break;
            case LIBUSB_ENDPOINT_TRANSFER_TYPE_ISOCHRONOUS: pipe.type = UsbEndpointType::Isochronous; break;
            case LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK: pipe.type = UsbEndpointType::Bulk; break;
            default: pipe.type = UsbEndpointType::Interrupt; break;
        }
        pipe.maxPacketSize = e.wMaxPacketSize;
        pipes.push_back(pipe);
    }
    return pipes;
}

}  // namespace platform
