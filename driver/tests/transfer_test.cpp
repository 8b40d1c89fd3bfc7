/*
 * Exercises reads, writes and vendor requests on a configured device. The cases cover splitting
 * data into 4096-byte pieces, the announcements and post-transfer commands set by the offset
 * controls, time-outs and cancellation, one-at-a-time order in the queue, and failing requests on
 * unplug. SetUp plugs a configured adapter before every test, so each test starts with a started
 * device.
 */
#include "driver/tests/device_fixture.h"

#include <future>

namespace usb2ykw::test {
namespace {

using Fault = SimulatedAdapter::Fault;
using FaultKind = SimulatedAdapter::FaultKind;

class TransferTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        PlugConfigured();
    }
};

TEST_F(TransferTest, WriteGoesOutInPiecesThenThePostWriteCommandOnce) {
    // The second word is the post-write command: 0x00020001 becomes request 0x18 with wValue 1
    // (low half) and wIndex 2 (high half). The 0x0C request comes from the control call itself.
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, Words({0x9000, 0x00020001}), 0).status, STATUS_SUCCESS);
    const Bytes data = Pattern(10000);
    std::size_t information = 0;
    EXPECT_EQ(Write(data, &information), STATUS_SUCCESS);
    EXPECT_EQ(information, 10000u);
    // 10000 bytes = 4096 + 4096 + 1808.
    EXPECT_EQ(Pieces(0x01), (std::vector<std::size_t>{4096, 4096, 1808}));
    EXPECT_EQ(adapter->readSram(0x9000, data.size()), data);
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x0C, 0x5000, 0x0200}, {0x18, 1, 2}}));

    adapter->clearRecords();
    EXPECT_EQ(Write(Bytes(10, 1)), STATUS_SUCCESS);
    // The post-write command is used up by the first write, so the second write sends no vendor
    // request at all.
    EXPECT_TRUE(VendorRequests().empty());
}

// 0x1000000 bytes are announced as 0xF00000 and then the remaining 0x100000, which shows as wIndex
// 0xF000 and 0x1000. The data itself still comes in 4096-byte pieces.
TEST_F(TransferTest, ReadIsAnnouncedInBlocksOfAtMostF00000) {
    const Bytes head = Pattern(0x20000, 3);
    adapter->writeSram(0, head);
    Bytes out;
    std::size_t information = 0;
    ASSERT_EQ(Read(0x1000000, out, &information), STATUS_SUCCESS);
    EXPECT_EQ(information, 0x1000000u);
    ASSERT_EQ(out.size(), 0x1000000u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    EXPECT_EQ(VendorRequests(), (std::vector<Vendor>{{0x0D, 0, 0xF000}, {0x0D, 0, 0x1000}}));
    const auto pieces = Pieces(0x82);
    EXPECT_EQ(pieces.size(), 0x1000000u / 4096);
    EXPECT_TRUE(std::all_of(pieces.begin(), pieces.end(), [](std::size_t n) { return n == 4096; }));
}

TEST_F(TransferTest, ReadCommandSelectsAnnouncementAndPostReadCommand) {
    struct Case {
        std::uint32_t command;
        std::vector<Vendor> firstRead;
        std::vector<Vendor> secondRead;
    };
    // With command 0 each read is announced and no post-read command follows. 0x00050007 adds
    // {0x18, 7, 5} after the first read only.
    const Case cases[] = {
        {0, {{0x0D, 100, 0}}, {{0x0D, 100, 0}}},
        {0xFFFFFFFF, {}, {}},  // raw reads stay in force
        {0x00050007, {{0x0D, 100, 0}, {0x18, 7, 5}}, {{0x0D, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, Words({0x100, c.command}), 0).status, STATUS_SUCCESS);
        Bytes out;
        adapter->clearRecords();
        EXPECT_EQ(Read(100, out), STATUS_SUCCESS);
        EXPECT_EQ(VendorRequests(), c.firstRead);
        adapter->clearRecords();
        EXPECT_EQ(Read(100, out), STATUS_SUCCESS);
        EXPECT_EQ(VendorRequests(), c.secondRead);
    }
}

TEST_F(TransferTest, ShortPieceEndsTheReadWithTheBytesContiguous) {
    const Bytes sram = Pattern(10000, 9);
    adapter->writeSram(0, sram);
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, Words({0, 0xFFFFFFFF}), 0).status, STATUS_SUCCESS);
    // The second piece (index 1) moves only 100 bytes, so the read ends at 4096 + 100 = 4196. The
    // recorded pieces show the requested lengths, not the bytes moved.
    adapter->injectFault({UsbTransferType::Bulk, 0x82, FaultKind::Short, 1, 100});
    Bytes out;
    std::size_t information = 0;
    EXPECT_EQ(Read(10000, out, &information), STATUS_SUCCESS);
    EXPECT_EQ(information, 4196u);
    EXPECT_EQ(out, Bytes(sram.begin(), sram.begin() + 4196));
    EXPECT_EQ(Pieces(0x82), (std::vector<std::size_t>{4096, 4096}));
}

TEST_F(TransferTest, PostTransferCommandNeverTurnsAFailureIntoSuccess) {
    struct Case {
        const char* what{};
        Fault fault;
        NTSTATUS status{};
    };
    const Case cases[] = {
        {"data piece stalls", {UsbTransferType::Bulk, 0x01, FaultKind::Stall, 1}, STATUS_UNSUCCESSFUL},
        {"command stalls", {UsbTransferType::Control, 0x18, FaultKind::Stall}, STATUS_UNSUCCESSFUL},
        {"piece refused", {UsbTransferType::Bulk, 0x01, FaultKind::Refuse}, STATUS_UNSUCCESSFUL},
        {"nothing fails", {UsbTransferType::Control, 0x77, FaultKind::Stall}, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The offset and its command are set again in each case because every write uses the
        // command up.
        ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_WRITE_OFFSET, Words({0, 0x10001}), 0).status, STATUS_SUCCESS);
        adapter->clearFaults();
        adapter->injectFault(c.fault);
        adapter->clearRecords();
        std::size_t information = 0;
        EXPECT_EQ(Write(Pattern(9000), &information), c.status);
        EXPECT_EQ(VendorRequests().back(), (Vendor{0x18, 1, 1}));  // sent and used up either way
        // A stall on piece index 1 leaves the first 4096 bytes moved and stops there, although
        // 9000 bytes would need three pieces.
        if (c.fault.kind == FaultKind::Stall && c.fault.type == UsbTransferType::Bulk) {
            EXPECT_EQ(information, 4096u);  // the bytes moved before the failing piece
            EXPECT_EQ(Pieces(0x01).size(), 2u);
        }
    }
    // The same on a read with a post-read command.
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_READ_OFFSET, Words({0, 0x30003}), 0).status, STATUS_SUCCESS);
    adapter->clearFaults();
    // Without an index the fault hits the first bulk read on 0x82.
    adapter->injectFault({UsbTransferType::Bulk, 0x82, FaultKind::Error});
    Bytes out;
    EXPECT_EQ(Read(100, out), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(VendorRequests().back(), (Vendor{0x18, 3, 3}));
}

TEST_F(TransferTest, PieceThatNeverCompletesTimesOutAndIsCancelled) {
    // The 30 ms limit is what the engine passes as each piece's timeoutMs.
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({30}), 0).status, STATUS_SUCCESS);
    for (FaultKind kind : {FaultKind::Hang, FaultKind::Timeout}) {
        adapter->clearRecords();
        adapter->injectFault({UsbTransferType::Bulk, 0x82, kind, 1});
        Bytes out;
        std::size_t information = 0;
        EXPECT_EQ(Read(8192, out, &information), STATUS_IO_TIMEOUT);
        EXPECT_EQ(information, 4096u);
        const auto records = adapter->records();
        // A hung piece is cancelled by the engine's wait, while a bus time-out comes back as
        // TimedOut. Both end the read with STATUS_IO_TIMEOUT and count the 4096 bytes of the first
        // piece.
        EXPECT_EQ(records.back().status,
                  kind == FaultKind::Hang ? platform::StatusCode::Cancelled : platform::StatusCode::TimedOut);
        EXPECT_EQ(records.back().timeoutMs, 30u);
        EXPECT_FALSE(adapter->hasHang());
    }
}

// A vendor request that runs out of time reports the time-out, whether the bus expired it (the
// port's own limit) or the engine's wait did (a request that never completes).
TEST_F(TransferTest, VendorRequestThatRunsOutOfTimeReportsTheTimeout) {
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({30}), 0).status, STATUS_SUCCESS);
    Bytes header(8);
    // bRequest 0x40, wValue 1, wIndex 2 and wLength 0, so no data follows the 8-byte header.
    StoreVendorRequestHeader(header.data(), {0x40, 0, 1, 2, 0});
    for (FaultKind kind : {FaultKind::Hang, FaultKind::Timeout}) {
        SCOPED_TRACE(kind == FaultKind::Hang ? "hang" : "bus time-out");
        adapter->injectFault({UsbTransferType::Control, 0x40, kind});
        EXPECT_EQ(Ioctl(IOCTL_USB2YKW_VENDOR_REQUEST, header, 0).status, STATUS_IO_TIMEOUT);
        // The read's announcement is a vendor request of the driver's own.
        adapter->injectFault({UsbTransferType::Control, 0x0D, kind});
        Bytes out;
        EXPECT_EQ(Read(16, out), STATUS_IO_TIMEOUT);
        EXPECT_FALSE(adapter->hasHang());
    }
    // A refusal by the device stays a plain failure.
    adapter->injectFault({UsbTransferType::Control, 0x40, FaultKind::Stall});
    EXPECT_EQ(Ioctl(IOCTL_USB2YKW_VENDOR_REQUEST, header, 0).status, STATUS_UNSUCCESSFUL);
}

TEST_F(TransferTest, TimeoutZeroWaitsWithoutLimit) {
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({0}), 0).status, STATUS_SUCCESS);
    adapter->writeSram(0, Pattern(64));
    adapter->injectFault({UsbTransferType::Bulk, 0x82, FaultKind::Timeout});  // no own limit either
    Bytes out;
    auto read = std::async(std::launch::async, [&] { return Read(64, out); });
    // waitForHang returns once the piece is held, so the read is known to be in progress.
    ASSERT_TRUE(adapter->waitForHang());
    // The read is still waiting even though the bus gave no limit either, showing that 0 sets no
    // time-out.
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    adapter->releaseHang();
    EXPECT_EQ(read.get(), STATUS_SUCCESS);
    EXPECT_EQ(out, Pattern(64));
}

TEST_F(TransferTest, ZeroLengthFailsBeforeItIsQueued) {
    Bytes out;
    EXPECT_EQ(Read(0, out), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Write({}), STATUS_INVALID_PARAMETER);
    // Both are refused before any transfer is submitted.
    EXPECT_TRUE(adapter->records().empty());
}

TEST_F(TransferTest, RequestsRunOneAtATimeInArrivalOrder) {
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({0}), 0).status, STATUS_SUCCESS);
    adapter->clearRecords();
    // The first write's piece hangs, so the two requests queued behind it cannot start until it is
    // released.
    adapter->injectFault({UsbTransferType::Bulk, 0x01, FaultKind::Hang});
    Irp first, second, third;
    first.major = second.major = MajorFunction::Write;
    first.writeData = Bytes(10, 0xAA);
    second.writeData = Bytes(20, 0xBB);
    third.major = MajorFunction::DeviceControl;
    third.ioControlCode = IOCTL_USB2YKW_SET_WRITE_OFFSET;
    third.inputLength = 4;
    third.systemBuffer = Words({0x100});
    EXPECT_EQ(CallDriver(object->Device(), &first), STATUS_PENDING);
    ASSERT_TRUE(adapter->waitForHang());
    EXPECT_EQ(CallDriver(object->Device(), &second), STATUS_PENDING);
    EXPECT_EQ(CallDriver(object->Device(), &third), STATUS_PENDING);
    // Only the hung piece has gone out. Even the offset control, which needs just a control
    // request, waits its turn.
    EXPECT_EQ(adapter->records().size(), 1u);  // the others wait behind the first
    adapter->releaseHang();
    // Waiting on the third is enough, since requests complete in arrival order.
    third.completed.Wait();
    EXPECT_EQ(first.status, STATUS_SUCCESS);
    EXPECT_EQ(second.status, STATUS_SUCCESS);
    const auto records = adapter->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].length, 10u);
    EXPECT_EQ(records[1].length, 20u);
    EXPECT_EQ(records[2].setup.request, 0x0C);
}

TEST_F(TransferTest, UnplugFailsTheRequestInFlightAndTheQueuedOnes) {
    ASSERT_EQ(Ioctl(IOCTL_USB2YKW_SET_MS_TIMEOUT, Words({0}), 0).status, STATUS_SUCCESS);
    adapter->injectFault({UsbTransferType::Bulk, 0x82, FaultKind::Hang});
    VectorSink sink;
    Irp inFlight, queuedWrite, queuedIoctl;
    inFlight.major = MajorFunction::Read;
    inFlight.length = 100;
    inFlight.readSink = &sink;
    queuedWrite.major = MajorFunction::Write;
    queuedWrite.writeData = Bytes(5, 1);
    queuedIoctl.major = MajorFunction::DeviceControl;
    queuedIoctl.ioControlCode = IOCTL_USB2YKW_RESET_PIPE;
    CallDriver(object->Device(), &inFlight);
    ASSERT_TRUE(adapter->waitForHang());
    CallDriver(object->Device(), &queuedWrite);
    CallDriver(object->Device(), &queuedIoctl);
    ASSERT_TRUE(bus.unplug(busId));
    for (Irp* irp : {&inFlight, &queuedWrite, &queuedIoctl}) irp->completed.Wait();
    // The request in flight fails with STATUS_DEVICE_NOT_CONNECTED, while the queued ones are
    // refused with STATUS_DELETE_PENDING when the queue is taken over at removal.
    EXPECT_EQ(inFlight.status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(queuedWrite.status, STATUS_DELETE_PENDING);
    EXPECT_EQ(queuedIoctl.status, STATUS_DELETE_PENDING);
    EXPECT_EQ(manager->DeviceOf(busId), nullptr);
    EXPECT_FALSE(manager->Namespace().Exists("\\Device\\USB2YKW0"));
}

}  // namespace
}  // namespace usb2ykw::test
