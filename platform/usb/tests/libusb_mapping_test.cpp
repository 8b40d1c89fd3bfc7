// The libusb backend cannot meet an adapter here: its status mapping and its pipe discovery are
// checked on values and descriptors built in memory.
#include "platform/usb/libusb_mapping.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each libusb transfer status must map to its own StatusCode; `<< in` prints the raw status when
// an entry fails.
TEST(LibusbMappingTest, TransferStatuses) {
    const std::pair<libusb_transfer_status, StatusCode> table[] = {
        {LIBUSB_TRANSFER_COMPLETED, StatusCode::Ok},       {LIBUSB_TRANSFER_ERROR, StatusCode::Failed},
        {LIBUSB_TRANSFER_TIMED_OUT, StatusCode::TimedOut}, {LIBUSB_TRANSFER_CANCELLED, StatusCode::Cancelled},
        {LIBUSB_TRANSFER_STALL, StatusCode::Stall},        {LIBUSB_TRANSFER_NO_DEVICE, StatusCode::NoDevice},
        {LIBUSB_TRANSFER_OVERFLOW, StatusCode::Overflow},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(usbStatusFromTransferStatus(in), out) << in;
}

// Errors without a code of their own (I/O, busy, access, no memory) all collapse to Failed, while
// an interrupted call maps to Cancelled.
TEST(LibusbMappingTest, ErrorCodes) {
    const std::pair<int, StatusCode> table[] = {
        {LIBUSB_SUCCESS, StatusCode::Ok},
        {LIBUSB_ERROR_TIMEOUT, StatusCode::TimedOut},
        {LIBUSB_ERROR_PIPE, StatusCode::Stall},
        {LIBUSB_ERROR_NO_DEVICE, StatusCode::NoDevice},
        {LIBUSB_ERROR_OVERFLOW, StatusCode::Overflow},
        {LIBUSB_ERROR_INTERRUPTED, StatusCode::Cancelled},
        {LIBUSB_ERROR_IO, StatusCode::Failed},
        {LIBUSB_ERROR_BUSY, StatusCode::Failed},
        {LIBUSB_ERROR_ACCESS, StatusCode::Failed},
        {LIBUSB_ERROR_NO_MEM, StatusCode::Failed},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(usbStatusFromLibusbError(in), out) << in;
}

// Builds an endpoint descriptor with its length and type set and every other field zeroed.
libusb_endpoint_descriptor Endpoint(std::uint8_t address, std::uint8_t attributes, std::uint16_t packet) {
    libusb_endpoint_descriptor e{};
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = address;
    e.bmAttributes = attributes;
    e.wMaxPacketSize = packet;
    return e;
}

// The pipe list must keep descriptor order rather than sort by endpoint number. The type comes
// from the low two bits of bmAttributes, so the extra 0x0C bits on endpoint 0x04 still give Bulk.
TEST(LibusbMappingTest, PipesInDescriptorOrderWithTypeAndDirection) {
    // The adapter's endpoints in an order other than their numbers.
    libusb_endpoint_descriptor endpoints[] = {
        Endpoint(0x83, LIBUSB_ENDPOINT_TRANSFER_TYPE_INTERRUPT, 4),
        Endpoint(0x01, LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK, 512),
        Endpoint(0x82, LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK, 512),
        Endpoint(0x04, LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK | 0x0C, 64),  // usage bits are ignored
        Endpoint(0x85, LIBUSB_ENDPOINT_TRANSFER_TYPE_ISOCHRONOUS, 8),
    };
    libusb_interface_descriptor interface {};
    interface.bNumEndpoints = 5;
    interface.endpoint = endpoints;
    const std::vector<UsbPipe> expected = {
        {0x83, UsbEndpointType::Interrupt, 4},   {0x01, UsbEndpointType::Bulk, 512},
        {0x82, UsbEndpointType::Bulk, 512},      {0x04, UsbEndpointType::Bulk, 64},
        {0x85, UsbEndpointType::Isochronous, 8},
    };
    EXPECT_EQ(pipesOfInterface(interface), expected);
    // Bit 7 of the address gives the direction and the low bits the number, so 0x82 is IN endpoint
    // 2.
    EXPECT_TRUE(expected[2].isIn());
    EXPECT_EQ(expected[2].number(), 2);

    // An interface with no endpoints (bNumEndpoints 0) gives an empty pipe list.
    libusb_interface_descriptor empty{};
    EXPECT_TRUE(pipesOfInterface(empty).empty());
}

// Within an interface, the setting numbered 0 wins even when it is not first in the array;
// interfaces[1] is left with no settings.
TEST(LibusbMappingTest, SelectsFirstInterfaceInAlternateSettingZero) {
    libusb_interface_descriptor settings[2]{};
    settings[0].bAlternateSetting = 1;
    settings[1].bAlternateSetting = 0;
    libusb_interface interfaces[2]{};
    interfaces[0].altsetting = settings;
    interfaces[0].num_altsetting = 2;
    libusb_config_descriptor config{};
    config.bNumInterfaces = 2;
    config.interface = interfaces;
    EXPECT_EQ(selectedInterface(config), &settings[1]);

    // With no setting numbered 0, selection falls back to the first listed setting.
    settings[1].bAlternateSetting = 2;  // none numbered 0: the first one
    EXPECT_EQ(selectedInterface(config), &settings[0]);

    // No interfaces at all, or a first interface without alternate settings, gives nullptr instead
    // of a setting.
    config.bNumInterfaces = 0;
    EXPECT_EQ(selectedInterface(config), nullptr);
    config.bNumInterfaces = 1;
    interfaces[0].num_altsetting = 0;
    EXPECT_EQ(selectedInterface(config), nullptr);
}

}  // namespace
}  // namespace platform
