/*
 * Drives each of the ten vendor control codes through the driver's Ioctl entry against a simulated
 * adapter, then checks the returned status, byte count and output together with the USB transfers
 * the adapter recorded. Every test starts from a plugged, configured device. Tests that inspect
 * one call's transfers clear the adapter's record list first, and injected faults choose which
 * step of a multi-request sequence fails. Vendor requests are compared as (request, value, index)
 * entries, and bulk traffic as the sizes of the pieces sent to one endpoint.
 */
#include "driver/tests/device_fixture.h"

namespace usb2ykw::test {
namespace {

using FaultKind = SimulatedAdapter::FaultKind;

class IoctlTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        PlugConfigured();
    }
    // Builds a vendor-request input: the 8-byte header followed by data. wLength is passed
    // separately from data, so a test can build an input whose data is shorter than the header
    // claims.
    static Bytes Header(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint16_t length,
                        const Bytes& data = {}) {
        // The header and the data in one buffer of the final size.
        Bytes b(8 + data.size());
        StoreVendorRequestHeader(b.data(), {request, 0, value, index, length});
        std::copy(data.begin(), data.end(), b.begin() + 8);
        return b;
    }
};

TEST_F(IoctlTest, CodesAreTheTenFrom222000InStepsOfFour) {
    const std::uint32_t codes[] = {IOCTL_USB2YKW_VENDOR_REQUEST,   IOCTL_USB2YKW_SET_MS_TIMEOUT,
                                   IOCTL_USB2YKW_SET_WRITE_OFFSET, IOCTL_USB2YKW_SET_READ_OFFSET,
                                   IOCTL_USB2YKW_READ_STATUS,      IOCTL_USB2YKW_INIT_DEVICE,
                                   IOCTL_USB2YKW_RESET_PIPE,       IOCTL_USB2YKW_WRITE_EEPROM,
                                   IOCTL_USB2YKW_READ_EEPROM,      IOCTL_USB2YKW_SEND_FPGA};
    // The last code, at i = 9, is 0x222000 + 36 = 0x222024.
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(codes[i], 0x222000u + 4 * i);
}

TEST_F(IoctlTest, UnknownCodeIsAnInvalidDeviceRequest) {
    EXPECT_EQ(Ioctl(Usb2ykwCode(0x80A), {}, 0).status, STATUS_INVALID_DEVICE_REQUEST);
    // 0x222001 is not on the step of four, so it matches none of the ten codes.
    EXPECT_EQ(Ioctl(0x222001, {}, 0).status, STATUS_INVALID_DEVICE_REQUEST);
    // Rejection happens before any transfer is started.
    EXPECT_TRUE(adapter->records().empty());
}

TEST_F(IoctlTest, VendorRequestBufferVariants) {
    // The adapter answers request 0x42 with five bytes, but every case asks for wLength 4, so only
    // the first four come back.
    adapter->setVendorResponse(0x42, {0xDE, 0xAD, 0xBE, 0xEF, 0x55});
    struct Case {
        const char* what;
        Bytes input;
        std::uint32_t out;
        std::uint32_t timeout;
        NTSTATUS status;
        Bytes received;
        bool sent;
    };
    // Only "device to host" variants rely on the canned response. Request 0x43 has none, which the
    // adapter turns into a stall. Cases marked not sent fail their size checks before reaching the
    // bus.
    const Case cases[] = {
        {"header short", Bytes(7, 0), 4, 5000, STATUS_INVALID_PARAMETER, {}, false},
        {"device to host", Header(0x42, 1, 2, 4), 4, 5000, STATUS_SUCCESS, {0xDE, 0xAD, 0xBE, 0xEF}, true},
        {"device to host, no limit", Header(0x42, 1, 2, 4), 8, 0, STATUS_SUCCESS, {0xDE, 0xAD, 0xBE, 0xEF}, true},
        {"output shorter than wLength", Header(0x42, 1, 2, 4), 3, 5000, STATUS_INVALID_PARAMETER, {}, false},
        {"device to host without data", Header(0x42, 1, 2, 0), 4, 5000, STATUS_SUCCESS, {}, true},
        {"device stalls", Header(0x43, 0, 0, 4), 4, 5000, STATUS_UNSUCCESSFUL, {}, true},
        {"host to device", Header(0x44, 3, 4, 4, {1, 2, 3, 4}), 0, 5000, STATUS_SUCCESS, {}, true},
        {"input shorter than 8 + wLength",
         Header(0x44, 3, 4, 4, {1, 2, 3}),
         0,
         5000,
         STATUS_INVALID_PARAMETER,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A timeout of 0 is the "no limit" case; the other cases use 5000.
        object->timeOut = c.timeout;
        adapter->clearRecords();
        const IoctlResult r = Ioctl(IOCTL_USB2YKW_VENDOR_REQUEST, c.input, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.information, c.received.size());
        EXPECT_EQ(r.output, c.received);
        // The driver's pointer to the caller's output buffer must be cleared after each call,
        // whether it succeeded or failed.
        EXPECT_EQ(object->vendorInBuffer, nullptr);
        const auto records = adapter->records();
        ASSERT_EQ(records.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const auto& rec = records[0];
            // Direction follows the output length alone. For example, "host to device" passes out
            // = 0 and so must go out as 0x40.
            EXPECT_EQ(rec.setup.requestType, c.out > 0 ? 0xC0 : 0x40);
            EXPECT_EQ(rec.setup.request, c.input[0]);
            EXPECT_EQ(rec.setup.value, LoadHalf(&c.input[2]));
            EXPECT_EQ(rec.setup.index, LoadHalf(&c.input[4]));
            EXPECT_EQ(rec.length, LoadHalf(&c.input[6]));
            if (c.out == 0) {
                // In the host-to-device direction, the bytes after the header are exactly what
                // must reach the bus.
                EXPECT_EQ(rec.data, Bytes(c.input.begin() + 8, c.input.end()));
            }
        }
    }
}

TEST_F(IoctlTest, SetMsTimeoutVariants) {
    // The value passed in becomes the new timeout, and the previous one (5000 from the fixture) is
    // written back to the output.
    IoctlResult r = Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({250}), 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.output, Words({5000}));  // the old value, in the same buffer
    // An empty input only reads the current value, leaving it unchanged.
    r = Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, {}, 4);
    EXPECT_EQ(r.output, Words({250}));
    r = Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({300}), 0);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    // A 3-byte input or output is too short for a 32-bit word, so the call is rejected and 300
    // stays in place.
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Bytes(3, 0), 3).status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(object->timeOut, 300u);
    Bytes out;
    Read(4, out);
    // Every transfer made by a later read must carry the stored 300 ms.
    for (const auto& rec : adapter->records()) EXPECT_EQ(rec.timeoutMs, 300u);
}

TEST_F(IoctlTest, SetWriteOffsetVariants) {
    // The first word is the SRAM address and the second is the post-write command. The output is
    // the previous address, 0 at start.
    IoctlResult r = Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, Words({0x1234, 0x10002}), 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.output, Words({0}));
    // 0x1234 is below 0x4000, so it maps to word 0x1234 on page 0x0100.
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x0C, 0x1234, 0x0100}}));
    EXPECT_EQ(object->postWriteCommand, 0x10002u);

    // Only the address: the pending post-write command is cleared.
    adapter->clearRecords();
    r = Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, Words({0xC000}), 4);
    EXPECT_EQ(r.output, Words({0x1234}));
    EXPECT_EQ(object->postWriteCommand, 0u);
    // 0xC000 maps to word 0x4000 on page 0x0300, matching the SramAddressOf table.
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x0C, 0x4000, 0x0300}}));
    Write(Bytes(4, 1));
    EXPECT_EQ(VendorRequests().size(), 1u);

    // The address request's failure is not reported.
    adapter->injectFault({UsbTransferType::Control, 0x0C, FaultKind::Stall});
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, Words({0x10}), 0).status, STATUS_SUCCESS);
    r = Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, {}, 4);
    EXPECT_EQ(r.output, Words({0x10}));
    // With neither input nor output there is nothing to set or return.
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, {}, 0).status, STATUS_INVALID_PARAMETER);
}

TEST_F(IoctlTest, SetReadOffsetRawReadsSendNothingAndReturnNothing) {
    // With 0xFFFFFFFF as the second word, no request is sent and nothing is returned even though 4
    // output bytes are offered. The address is still stored.
    IoctlResult r = Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, Words({0x8000, 0xFFFFFFFF}), 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(adapter->records().empty());
    EXPECT_EQ(object->readAddress, 0x8000u);

    r = Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, Words({0x5678}), 4);
    EXPECT_EQ(r.output, Words({0x8000}));
    EXPECT_EQ(object->readCommand, 0u);
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x0B, 0x5678, 0x0100}}));
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, {}, 0).status, STATUS_INVALID_PARAMETER);
}

TEST_F(IoctlTest, ReadStatusVariants) {
    adapter->setStatusWord(0x12345678);
    // The status word is read with an interrupt transfer on endpoint 0x83.
    IoctlResult r = Ioctl(IOCTL_USB2YKW_READ_STATUS, {}, 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.output, Words({0x12345678}));
    EXPECT_EQ(adapter->records().at(0).type, UsbTransferType::Interrupt);
    EXPECT_EQ(adapter->records().at(0).endpoint, 0x83);

    adapter->clearRecords();
    // An output shorter than one word is not an error; the read is simply skipped.
    r = Ioctl(IOCTL_USB2YKW_READ_STATUS, {}, 3);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(adapter->records().empty());

    adapter->injectFault({UsbTransferType::Interrupt, 0x83, FaultKind::Stall});
    r = Ioctl(IOCTL_USB2YKW_READ_STATUS, {}, 4);
    EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(r.information, 0u);
}

TEST_F(IoctlTest, InitDeviceAndResetPipeAlwaysSucceed) {
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_RESET_PIPE, {}, 0).status, STATUS_SUCCESS);
    EXPECT_TRUE(adapter->records().empty());

    // Configured already: only the status word is read.
    SetFpgaImage(std::make_shared<Bytes>(Pattern(5000)));
    // The fixture's device is already configured, so the call reads the status word once and sends
    // no image.
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_INIT_DEVICE, {}, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(adapter->records().size(), 1u);

    // A status of 0 makes the device look unconfigured, and the stalled control request 0x01 makes
    // the first attempt fail quietly. The second attempt sends the whole 5000-byte image.
    adapter->setStatusWord(0);
    adapter->injectFault({UsbTransferType::Control, 0x01, FaultKind::Stall});
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_INIT_DEVICE, {}, 0).status, STATUS_SUCCESS);
    EXPECT_FALSE(adapter->fpgaConfigured());
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_INIT_DEVICE, {}, 0).status, STATUS_SUCCESS);
    EXPECT_TRUE(adapter->fpgaConfigured());
    EXPECT_EQ(adapter->fpgaImage(), Pattern(5000));
}

TEST_F(IoctlTest, WriteEepromStagesTheWindowThenStoresIt) {
    adapter->setEepromWindow(0x2000, 16);
    // 20 bytes are offered but the window holds 16, so only 16 are staged and reported.
    IoctlResult r = Ioctl(IOCTL_USB2YKW_WRITE_EEPROM, Pattern(20), 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.output, Words({16}));  // at most the window
    EXPECT_EQ(adapter->eeprom(), Pattern(16));
    // The sequence is: read the window (0x13), set the SRAM address (0x0C, where 0x2000 lies on
    // page 0x0100), then commit (0x11).
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x13, 0, 0}, {0x0C, 0x2000, 0x0100}, {0x11, 0, 0}}));

    adapter->clearRecords();
    r = Ioctl(IOCTL_USB2YKW_WRITE_EEPROM, Pattern(4, 50), 0);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    // The staged data goes to bulk endpoint 0x01 as a single 4-byte piece.
    EXPECT_EQ(Pieces(0x01), (std::vector<std::size_t>{4}));

    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_WRITE_EEPROM, {}, 4).status, STATUS_INVALID_PARAMETER);
}

TEST_F(IoctlTest, WriteEepromFailuresAndSkippedCommit) {
    adapter->setEepromWindow(0x2000, 8);
    adapter->setEeprom(Bytes(8, 0x11));
    struct Case {
        const char* what;
        SimulatedAdapter::Fault fault;
        std::vector<Vendor> requests;
    };
    // Each fault cuts the sequence at the request it hits, so later requests never appear. A short
    // bulk write is treated like a stall.
    const Case cases[] = {
        {"window read fails", {UsbTransferType::Control, 0x13, FaultKind::Stall}, {{0x13, 0, 0}}},
        {"address fails", {UsbTransferType::Control, 0x0C, FaultKind::Stall}, {{0x13, 0, 0}, {0x0C, 0x2000, 0x100}}},
        {"staging fails", {UsbTransferType::Bulk, 0x01, FaultKind::Stall}, {{0x13, 0, 0}, {0x0C, 0x2000, 0x100}}},
        {"staging short", {UsbTransferType::Bulk, 0x01, FaultKind::Short, 0, 3}, {{0x13, 0, 0}, {0x0C, 0x2000, 0x100}}},
        {"commit fails",
         {UsbTransferType::Control, 0x11, FaultKind::Stall},
         {{0x13, 0, 0}, {0x0C, 0x2000, 0x100}, {0x11, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        adapter->clearRecords();
        adapter->injectFault(c.fault);
        const IoctlResult r = Ioctl(IOCTL_USB2YKW_WRITE_EEPROM, Pattern(8), 4);
        EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
        EXPECT_EQ(r.information, 0u);
        EXPECT_EQ(VendorRequests(), c.requests);
        // In every case before the commit, the stored EEPROM bytes must stay the 0x11 fill.
        if (std::string(c.what) != "commit fails") {
            EXPECT_EQ(adapter->eeprom(), Bytes(8, 0x11));
        }
    }
}

TEST_F(IoctlTest, ReadEepromVariants) {
    adapter->setEepromWindow(0x3000, 32);
    adapter->setEeprom(Pattern(32, 5));
    IoctlResult r = Ioctl(IOCTL_USB2YKW_READ_EEPROM, {}, 32);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.output, Pattern(32, 5));
    // After reading the window, the driver loads the EEPROM (0x12), points the read address at
    // 0x3000 (0x0B), and announces 32 bytes (0x0D, value 32, index 0) before the bulk read on
    // 0x82.
    EXPECT_EQ(VendorRequests(),
              (std::vector<Vendor>{{0x13, 0, 0}, {0x12, 0, 0}, {0x0B, 0x3000, 0x100}, {0x0D, 32, 0}}));

    adapter->clearRecords();
    // The window size is known only after request 0x13, so a 31-byte buffer for a 32-byte window
    // is rejected at that point.
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_READ_EEPROM, {}, 31).status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x13, 0, 0}}));  // fails after request 0x13
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_READ_EEPROM, {}, 0).status, STATUS_INVALID_PARAMETER);

    struct Case {
        const char* what{};
        SimulatedAdapter::Fault fault;
    };
    const Case failures[] = {
        {"window read fails", {UsbTransferType::Control, 0x13, FaultKind::Stall}},
        {"load fails", {UsbTransferType::Control, 0x12, FaultKind::Stall}},
        {"SRAM read fails", {UsbTransferType::Bulk, 0x82, FaultKind::Stall}},
        {"SRAM read short", {UsbTransferType::Bulk, 0x82, FaultKind::Short, 0, 31}},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        adapter->injectFault(c.fault);
        // 64 bytes is larger than the window, so any failure here comes from the injected fault
        // and not from the size check.
        r = Ioctl(IOCTL_USB2YKW_READ_EEPROM, {}, 64);
        EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
        EXPECT_EQ(r.information, 0u);
    }
}

TEST_F(IoctlTest, SendFpgaVariants) {
    IoctlResult r = Ioctl(IOCTL_USB2YKW_SEND_FPGA, Pattern(10000), 0);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 10000u);
    // The image goes to bulk endpoint 0x04 in pieces of at most 4096 bytes: 10000 = 4096 + 4096 +
    // 1808.
    EXPECT_EQ(Pieces(0x04), (std::vector<std::size_t>{4096, 4096, 1808}));

    adapter->clearRecords();
    // The fault lets the first piece through and stalls the second, so only two pieces are
    // attempted.
    adapter->injectFault({UsbTransferType::Bulk, 0x04, FaultKind::Stall, 1});
    r = Ioctl(IOCTL_USB2YKW_SEND_FPGA, Pattern(10000), 0);
    EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(r.information, 8192u);  // the failed piece counts
    EXPECT_EQ(Pieces(0x04).size(), 2u);

    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_SEND_FPGA, {}, 0).status, STATUS_INVALID_PARAMETER);
}

}  // namespace
}  // namespace usb2ykw::test
