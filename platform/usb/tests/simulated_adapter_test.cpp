/*
 * Drives the simulated adapter through a port the way a driver would and checks the model's
 * effects through the adapter's inspection calls. The fixture's helpers submit a transfer and
 * capture its completion, so a transfer that finishes at once is seen as done as soon as the
 * helper returns, while a hung one shows done false until it is released, cancelled or unplugged.
 * The last test covers SimulatedBus hot-plug reporting with a recording listener.
 */
#include "platform/usb/simulated_adapter.h"
#include "platform/usb/simulated_bus.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace platform {
namespace {

// The defaults stand for "not completed": a refused submit leaves done false.
struct Outcome {
    Status status = StatusCode::Failed;
    std::size_t moved = 0;
    bool done = false;
};

class SimulatedAdapterTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedAdapter> adapter = std::make_shared<SimulatedAdapter>();
    std::unique_ptr<UsbPort> port = adapter->openPort();

    // The outcome lives on for a transfer that completes later.
    std::shared_ptr<Outcome> RunLater(UsbTransfer t) {
        auto o = std::make_shared<Outcome>();
        // The completion holds its own reference to the Outcome, so a completion that runs after
        // RunLater returns still has somewhere to write.
        const Status submitted = port->submit(t, [o](Status s, std::size_t n) {
            o->status = std::move(s);
            o->moved = n;
            o->done = true;
        });
        // When submit itself fails, the completion never runs, so the submit status is stored in
        // its place.
        if (submitted != StatusCode::Ok) o->status = submitted;
        return o;
    }
    // Run copies the Outcome at once, so it suits only transfers that complete inside submit().
    Outcome Run(UsbTransfer t) { return *RunLater(t); }
    Outcome Vendor(std::uint8_t request, std::uint16_t value, std::uint16_t index) {
        UsbTransfer t;
        t.type = UsbTransferType::Control;
        t.setup = {kUsbVendorDeviceOut, request, value, index};
        return Run(t);
    }
    static UsbTransfer BulkTransfer(std::uint8_t endpoint, std::vector<std::uint8_t>& data,
                                    UsbTransferType type = UsbTransferType::Bulk) {
        UsbTransfer t;
        t.type = type;
        t.endpoint = endpoint;
        t.data = data;
        // A non-zero time-out makes an injected Timeout fault complete with TimedOut instead of
        // hanging.
        t.timeoutMs = 100;
        return t;
    }
    Outcome Bulk(std::uint8_t endpoint, std::vector<std::uint8_t>& data, UsbTransferType type = UsbTransferType::Bulk) {
        return Run(BulkTransfer(endpoint, data, type));
    }
};

TEST_F(SimulatedAdapterTest, SramWritesAndReadsThroughAddressWordAndPage) {
    // Address 0xC010 is page 3, word 0x4010; 0x0123 is in the low window.
    std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    // Word 0x4010 with page 3 in wIndex's high byte points the write pointer at linear 0xC010.
    EXPECT_TRUE(Vendor(0x0C, 0x4010, 0x0300).done);
    EXPECT_EQ(Bulk(0x01, bytes).moved, 5u);
    EXPECT_EQ(adapter->readSram(0xC010, 5), bytes);
    adapter->writeSram(0x0123, {9, 8, 7});
    // The word is below 0x4000, so the page in wIndex is ignored and the read starts at 0x0123.
    Vendor(0x0B, 0x0123, 0x0100);
    std::vector<std::uint8_t> in(3);
    EXPECT_EQ(Bulk(0x82, in).moved, 3u);
    EXPECT_EQ(in, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST_F(SimulatedAdapterTest, AnnouncedReadEndsAtTheAnnouncedLengthUnannouncedStreams) {
    Vendor(0x0B, 0, 0x0100);
    // Announces 10 bytes in wValue, with 0 in wIndex's high byte.
    Vendor(0x0D, 10, 0);
    std::vector<std::uint8_t> in(64);
    EXPECT_EQ(Bulk(0x82, in).moved, 10u);
    EXPECT_EQ(Bulk(0x82, in).moved, 64u);  // announcement used up: streams
}

TEST_F(SimulatedAdapterTest, FpgaSequenceConfiguresAndSetsStatusByte) {
    std::vector<std::uint8_t> image = {0xAA, 0xBB, 0xCC};
    EXPECT_FALSE(adapter->fpgaConfigured());
    Vendor(0x01, 0, 0);
    Vendor(0x01, 2, 0);
    Bulk(0x04, image);
    Vendor(0x01, 1, 0);
    EXPECT_TRUE(adapter->fpgaConfigured());
    EXPECT_EQ(adapter->fpgaImage(), image);
    std::vector<std::uint8_t> word(4);
    EXPECT_EQ(Bulk(0x83, word, UsbTransferType::Interrupt).moved, 4u);
    // Byte 1 of the little-endian status word is bits 8-15, which the done step set to 1.
    EXPECT_EQ(word[1], 1);
    // Out of order: image bytes without the loading step change nothing.
    auto fresh = std::make_shared<SimulatedAdapter>();
    // A fresh adapter starts Idle, so the image bytes are dropped and the done step, which needs
    // Loading, is ignored.
    port = fresh->openPort();
    Bulk(0x04, image);
    Vendor(0x01, 1, 0);
    EXPECT_FALSE(fresh->fpgaConfigured());
}

TEST_F(SimulatedAdapterTest, EepromWindowLoadAndStore) {
    adapter->setEepromWindow(0x1000, 4);
    adapter->setEeprom({1, 2, 3, 4});
    UsbTransfer t;
    t.type = UsbTransferType::Control;
    t.setup = {kUsbVendorDeviceIn, 0x13, 0, 0};
    std::vector<std::uint8_t> word(4);
    t.data = word;
    EXPECT_EQ(Run(t).moved, 4u);
    // Window word 0x10000004 (address 0x1000, size 4), sent little-endian; the test expects it to
    // land in `word`.
    EXPECT_EQ(word, (std::vector<std::uint8_t>{4, 0, 0x00, 0x10}));
    // Load copies EEPROM to SRAM at 0x1000; store (0x11) copies SRAM back.
    Vendor(0x12, 0, 0);
    EXPECT_EQ(adapter->readSram(0x1000, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    adapter->writeSram(0x1000, {7, 7, 7, 7});
    Vendor(0x11, 0, 0);
    EXPECT_EQ(adapter->eeprom(), (std::vector<std::uint8_t>{7, 7, 7, 7}));
}

TEST_F(SimulatedAdapterTest, UnknownInRequestStallsUnlessAnswerSet) {
    UsbTransfer t;
    t.type = UsbTransferType::Control;
    t.setup = {kUsbVendorDeviceIn, 0x42, 0, 0};
    std::vector<std::uint8_t> buf(4);
    t.data = buf;
    EXPECT_EQ(Run(t).status, StatusCode::Stall);
    adapter->setVendorResponse(0x42, {5, 6});
    const Outcome o = Run(t);
    EXPECT_EQ(o.status, StatusCode::Ok);
    // The 2-byte answer is shorter than the 4-byte buffer, so only 2 bytes move.
    EXPECT_EQ(o.moved, 2u);
}

TEST_F(SimulatedAdapterTest, InjectedFaultsHitTheMatchingTransferOnly) {
    struct Case {
        SimulatedAdapter::FaultKind kind;
        StatusCode status;
        std::size_t moved;
    };
    const Case cases[] = {
        {SimulatedAdapter::FaultKind::Stall, StatusCode::Stall, 0},
        {SimulatedAdapter::FaultKind::Error, StatusCode::Failed, 0},
        {SimulatedAdapter::FaultKind::Timeout, StatusCode::TimedOut, 0},
        {SimulatedAdapter::FaultKind::Short, StatusCode::Ok, 3},
        {SimulatedAdapter::FaultKind::Refuse, StatusCode::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Skip 1, shortLength 3, no repeat: the first write passes, the second hits and the third
        // finds the fault gone. Each fault is used up before the next case injects its own, so the
        // cases do not interfere.
        adapter->injectFault({UsbTransferType::Bulk, 0x01, c.kind, 1, 3, false});
        std::vector<std::uint8_t> data(8);
        EXPECT_EQ(Bulk(0x01, data).status, StatusCode::Ok);  // skipped one
        const Outcome hit = Bulk(0x01, data);
        EXPECT_EQ(hit.status, c.status);
        EXPECT_EQ(hit.moved, c.moved);
        EXPECT_EQ(Bulk(0x01, data).status, StatusCode::Ok);  // used up
    }
}

TEST_F(SimulatedAdapterTest, HungTransferEndsByReleaseCancelOrUnplug) {
    std::vector<std::uint8_t> data(4);
    // Default fields: skip 0 and no repeat, so the next read on 0x82 hangs.
    adapter->injectFault({UsbTransferType::Bulk, 0x82, SimulatedAdapter::FaultKind::Hang});
    auto o = RunLater(BulkTransfer(0x82, data));
    EXPECT_FALSE(o->done);
    ASSERT_TRUE(adapter->hasHang());
    adapter->releaseHang();
    EXPECT_TRUE(o->done);
    EXPECT_EQ(o->status, StatusCode::Ok);

    adapter->injectFault({UsbTransferType::Bulk, 0x82, SimulatedAdapter::FaultKind::Hang});
    o = RunLater(BulkTransfer(0x82, data));
    // The temporary port has its own id; both its cancel() and its destruction touch only its own
    // transfers.
    adapter->openPort()->cancel();  // another port's cancel does not touch it
    EXPECT_FALSE(o->done);
    port->cancel();
    EXPECT_TRUE(o->done);
    EXPECT_EQ(o->status, StatusCode::Cancelled);

    adapter->injectFault({UsbTransferType::Bulk, 0x82, SimulatedAdapter::FaultKind::Hang});
    o = RunLater(BulkTransfer(0x82, data));
    adapter->unplug();
    EXPECT_EQ(o->status, StatusCode::NoDevice);
    // After unplugging, submit itself returns NoDevice, and RunLater stores that in place of a
    // completion.
    EXPECT_EQ(Bulk(0x82, data).status, StatusCode::NoDevice);
    EXPECT_EQ(port->selectConfiguration(), StatusCode::NoDevice);
}

TEST_F(SimulatedAdapterTest, RecordsEveryRequestWithItsData) {
    std::vector<std::uint8_t> data = {1, 2, 3};
    // A control OUT with no data stage; the record keeps its setup fields.
    Vendor(0x18, 1, 2);
    Bulk(0x01, data);
    const auto records = adapter->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, UsbTransferType::Control);
    EXPECT_EQ(records[0].setup.request, 0x18);
    EXPECT_EQ(records[0].setup.value, 1);
    EXPECT_EQ(records[0].setup.index, 2);
    EXPECT_EQ(records[1].endpoint, 0x01);
    EXPECT_EQ(records[1].data, data);
    EXPECT_EQ(records[1].timeoutMs, 100u);
}

class RecordingListener : public UsbDeviceListener {
public:
    // Keeps the ports so they outlive the callback.
    void usbDeviceArrived(std::uint64_t id, std::unique_ptr<UsbPort> port) override {
        arrived.push_back(id);
        ports.push_back(std::move(port));
    }
    void usbDeviceLeft(std::uint64_t id) override { left.push_back(id); }
    std::vector<std::uint64_t> arrived, left;
    std::vector<std::unique_ptr<UsbPort>> ports;
};

TEST(SimulatedBusTest, ReportsArrivalsAtStartAndUnplugFailsTheAdapter) {
    SimulatedBus bus;
    RecordingListener listener;
    auto a = std::make_shared<SimulatedAdapter>();
    const auto idA = bus.plug(a);
    // The adapter plugged before start() is reported by start(), and the one plugged afterwards is
    // reported at once, so arrivals keep plug order.
    ASSERT_TRUE(bus.start(listener).ok());
    const auto idB = bus.plug(std::make_shared<SimulatedAdapter>());
    EXPECT_EQ(listener.arrived, (std::vector<std::uint64_t>{idA, idB}));
    EXPECT_TRUE(bus.unplug(idA));
    // The id is gone after the first unplug, so the second one finds nothing and returns false.
    EXPECT_FALSE(bus.unplug(idA));
    EXPECT_EQ(listener.left, (std::vector<std::uint64_t>{idA}));
    EXPECT_FALSE(a->plugged());
}

}  // namespace
}  // namespace platform
