/*
 * Checks how plugging a simulated adapter starts a device. It covers FPGA configuration at start,
 * naming from USB2YKW0 upward, the mapping of endpoints to pipes, and how each failure during the
 * start is handled. Each test uses PlugFresh to build a new adapter and plug it into the fixture's
 * bus. The fixture fields adapter, busId and object then point at that latest plug. Faults are
 * injected before the plug because the configuration runs during the plug.
 */
#include "driver/tests/device_fixture.h"

namespace usb2ykw::test {
namespace {

using FaultKind = SimulatedAdapter::FaultKind;
using platform::UsbEndpointType;
using platform::UsbPipe;

class StartupTest : public DeviceFixture {
protected:
    // Injects the faults before bus.plug, since the start and its configuration run inside the
    // plug. Injecting afterwards would miss them. An earlier adapter is not unplugged here; only
    // the fixture fields move to the new one.
    std::uint64_t PlugFresh(std::vector<UsbPipe> pipes = SimulatedAdapter::defaultPipes(),
                            const std::vector<SimulatedAdapter::Fault>& faults = {}) {
        adapter = std::make_shared<SimulatedAdapter>(std::move(pipes));
        for (const auto& f : faults) adapter->injectFault(f);
        busId = bus.plug(adapter);
        object = ObjectOf(busId);
        return busId;
    }
    // 11969 bytes split into 4096 + 4096 + 3777, so the image goes out as three bulk pieces.
    const Bytes image = Pattern(11969, 0x21);
    // Three 0x01 requests with values 0, 2 and 1. Then four 0x03 requests write registers 0x4F4 to
    // 0x4F7 with 1, 1, 0 and 0, which is the register map checked below.
    const std::vector<Vendor> fullSequence = {{0x01, 0, 0},     {0x01, 2, 0},     {0x01, 1, 0},    {0x03, 0x4F4, 1},
                                              {0x03, 0x4F5, 1}, {0x03, 0x4F6, 0}, {0x03, 0x4F7, 0}};
};

TEST_F(StartupTest, UnconfiguredAdapterIsConfiguredAtStart) {
    SetFpgaImage(std::make_shared<Bytes>(image));
    PlugFresh();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsStarted());
    EXPECT_EQ(manager->NameOf(busId), "USB2YKW0");
    const auto records = adapter->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].type, UsbTransferType::Interrupt);  // the status word first
    EXPECT_EQ(records[0].length, 4u);
    EXPECT_EQ(VendorRequests(), fullSequence);
    EXPECT_EQ(Pieces(0x04), (std::vector<std::size_t>{4096, 4096, 3777}));
    EXPECT_TRUE(adapter->fpgaConfigured());
    EXPECT_EQ(adapter->fpgaImage(), image);
    EXPECT_EQ(adapter->registers(),
              (std::map<std::uint16_t, std::uint16_t>{{0x4F4, 1}, {0x4F5, 1}, {0x4F6, 0}, {0x4F7, 0}}));
    // Every transfer of the start uses 5000 ms, the same value timeOut holds from creation.
    for (const auto& r : records) EXPECT_EQ(r.timeoutMs, 5000u);
}

TEST_F(StartupTest, ConfiguredAdapterIsLeftUntouched) {
    SetFpgaImage(std::make_shared<Bytes>(image));
    adapter = std::make_shared<SimulatedAdapter>();
    // Bits 8-15 of 0xFFFF01FF are 0x01, so after the status read (the one record) nothing more
    // goes out.
    adapter->setStatusWord(0xFFFF01FF);  // only bits 8-15 count
    busId = bus.plug(adapter);
    EXPECT_EQ(adapter->records().size(), 1u);
    EXPECT_NE(ObjectOf(busId), nullptr);
}

TEST_F(StartupTest, WithoutImageTheStartLogsAndSkipsConfiguration) {
    PlugFresh();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsStarted());
    // Without an image the start sends nothing at all, not even the status read.
    EXPECT_TRUE(adapter->records().empty());
    EXPECT_TRUE(LogHas("no FPGA configuration image"));
}

TEST_F(StartupTest, ConfigurationFailuresLeaveTheDeviceStarted) {
    SetFpgaImage(std::make_shared<Bytes>(image));
    struct Case {
        const char* what;
        SimulatedAdapter::Fault fault;
        std::vector<Vendor> requests;
        std::vector<std::size_t> pieces;
        bool configured;
    };
    // The fourth field of a fault picks which matching transfer it hits, counted from zero. Index
    // 1 on bulk 0x04 fails the second piece, and nothing follows it. A failing register write
    // still lets the remaining writes out, and the FPGA counts as configured.
    const Case cases[] = {
        {"status read fails", {UsbTransferType::Interrupt, 0x83, FaultKind::Stall}, {}, {}, false},
        {"reset fails", {UsbTransferType::Control, 0x01, FaultKind::Stall}, {{0x01, 0, 0}}, {}, false},
        {"image piece fails",
         {UsbTransferType::Bulk, 0x04, FaultKind::Error, 1},
         {{0x01, 0, 0}, {0x01, 2, 0}},
         {4096, 4096},
         false},
        {"a register setting fails",
         {UsbTransferType::Control, 0x03, FaultKind::Stall, 1},
         std::vector<Vendor>(),  // the whole sequence: the others still go out
         {4096, 4096, 3777},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlugFresh(SimulatedAdapter::defaultPipes(), {c.fault});
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsStarted());
        // An empty request list together with configured = true stands for the whole sequence;
        // otherwise the list is exactly what went out before the failure.
        EXPECT_EQ(VendorRequests(), c.requests.empty() && c.configured ? fullSequence : c.requests);
        EXPECT_EQ(Pieces(0x04), c.pieces);
        EXPECT_EQ(adapter->fpgaConfigured(), c.configured);
        // Unplugged so that each case starts from a newly created device.
        bus.unplug(busId);
    }
}

TEST_F(StartupTest, ConfigurationResultIsFalseWhenTheLastSettingFails) {
    SetFpgaImage(std::make_shared<Bytes>(image));
    PlugFresh();
    // A status word of 0 marks the adapter unconfigured again, so ConfigrationFPGA reruns the
    // sequence. Index 3 hits the fourth and last register write, 0x4F7.
    adapter->setStatusWord(0);
    adapter->injectFault({UsbTransferType::Control, 0x03, FaultKind::Stall, 3});
    EXPECT_FALSE(object->ConfigrationFPGA());
    adapter->setStatusWord(0);
    adapter->injectFault({UsbTransferType::Control, 0x03, FaultKind::Stall, 0});
    EXPECT_TRUE(object->ConfigrationFPGA());  // the first fails, the last counts
    // 0x100 has bits 8-15 equal to 1, so the adapter counts as configured and ConfigrationFPGA
    // returns false.
    adapter->setStatusWord(0x100);
    EXPECT_FALSE(object->ConfigrationFPGA());  // nothing to do
}

TEST_F(StartupTest, EndpointsMapToPipesByNumberAndMissingOnesToPipeZero) {
    SetFpgaImage(std::make_shared<Bytes>(image));
    // Pipes get indices 0 to 3 in list order. A pipe's endpoint number comes from the address
    // without its direction bit: 0x01 sits at index 2 and gives pipeEndpoint1 = 2, while 0x83 at
    // index 0 gives pipeEndpoint3 = 0.
    PlugFresh({{0x83, UsbEndpointType::Interrupt, 4},
               {0x82, UsbEndpointType::Bulk, 64},
               {0x01, UsbEndpointType::Bulk, 64},
               {0x04, UsbEndpointType::Bulk, 64}});
    EXPECT_EQ(object->pipeEndpoint1, 2u);
    EXPECT_EQ(object->pipeEndpoint2, 1u);
    EXPECT_EQ(object->pipeEndpoint3, 0u);
    EXPECT_EQ(object->pipeEndpoint4, 3u);

    // Without endpoint 4 the image goes to pipe 0 (here the bulk OUT endpoint 1).
    PlugFresh(
        {{0x01, UsbEndpointType::Bulk, 64}, {0x82, UsbEndpointType::Bulk, 64}, {0x83, UsbEndpointType::Interrupt, 4}});
    EXPECT_EQ(object->pipeEndpoint4, 0u);
    EXPECT_EQ(Pieces(0x01), (std::vector<std::size_t>{4096, 4096, 3777}));
}

// A select-configuration stall makes the start fail, so the device stays unstarted. Its pipe
// fields keep 0xFFFFFFFF because no pipe list was ever taken.
TEST_F(StartupTest, FieldsAtCreation) {
    adapter = std::make_shared<SimulatedAdapter>();
    adapter->setSelectConfigurationResult(platform::StatusCode::Stall);  // never started
    DriverObject& driver = manager->Driver();
    PhysicalDevice physical;
    physical.port = adapter->openPort();
    ASSERT_EQ(driver.addDevice(&driver, &physical), STATUS_SUCCESS);
    auto* created = static_cast<CUSB2YKW*>(physical.attachedDevice->extension);
    EXPECT_EQ(physical.attachedDevice->flags & DO_DEVICE_INITIALIZING, 0u);
    EXPECT_EQ(physical.attachedDevice->deviceType, FILE_DEVICE_UNKNOWN);
    EXPECT_EQ(created->timeOut, 5000u);
    EXPECT_EQ(created->pipeEndpoint1, 0xFFFFFFFFu);
    EXPECT_EQ(created->pipeEndpoint3, 0xFFFFFFFFu);
    // OR-ing the fields checks that all six are zero in one comparison.
    EXPECT_EQ(created->writeAddress | created->readAddress | created->postWriteCommand | created->readCommand |
                  created->vendorCount | created->bulkCount,
              0u);
    EXPECT_FALSE(created->IsStarted());
    // Until the start, requests wait; removal fails them.
    Irp irp;
    irp.major = MajorFunction::DeviceControl;
    irp.ioControlCode = IOCTL_USB2YKW_RESET_PIPE;
    // The request pends because the worker takes nothing from the queue until the device has
    // started.
    EXPECT_EQ(CallDriver(physical.attachedDevice, &irp), STATUS_PENDING);
    EXPECT_NE(created->StartDevice(), STATUS_SUCCESS);
    // Deletion takes over the waiting queue and completes each request in it with
    // STATUS_DELETE_PENDING.
    DeleteDevice(physical.attachedDevice);
    irp.completed.Wait();
    EXPECT_EQ(irp.status, STATUS_DELETE_PENDING);
}

TEST_F(StartupTest, StartFailureRemovesTheDevice) {
    adapter = std::make_shared<SimulatedAdapter>();
    adapter->setSelectConfigurationResult(platform::StatusCode::Failed);
    busId = bus.plug(adapter);
    // A failed start removes the device and its name together.
    EXPECT_EQ(manager->DeviceOf(busId), nullptr);
    EXPECT_FALSE(manager->Namespace().Exists("\\Device\\USB2YKW0"));
    EXPECT_TRUE(LogHas("start failed"));
}

// Numbers go to the lowest free one: after unplugging 0, the next plug reuses 0, and the one after
// that gets 2.
TEST_F(StartupTest, HotPlugGivesTheLowestFreeNumber) {
    const std::uint64_t a = PlugFresh();
    const std::uint64_t b = PlugFresh();
    EXPECT_EQ(manager->NameOf(a), "USB2YKW0");
    EXPECT_EQ(manager->NameOf(b), "USB2YKW1");
    bus.unplug(a);
    const std::uint64_t c = PlugFresh();
    EXPECT_EQ(manager->NameOf(c), "USB2YKW0");
    const std::uint64_t d = PlugFresh();
    EXPECT_EQ(manager->NameOf(d), "USB2YKW2");
    // Names lists the live devices in the order they were plugged, not by number.
    EXPECT_EQ(manager->Names(), (std::vector<std::string>{"USB2YKW1", "USB2YKW0", "USB2YKW2"}));
}

TEST_F(StartupTest, NoFreeNameLeavesTheAdapterWithoutDevice) {
    // Names 0 to 126 are made directly in the namespace, which leaves 127 as the only free number.
    for (unsigned n = 0; n < 128; ++n) {
        if (n != 127) manager->Namespace().Create("\\Device\\USB2YKW" + std::to_string(n));
    }
    const std::uint64_t last = PlugFresh();
    EXPECT_EQ(manager->NameOf(last), "USB2YKW127");
    DriverObject& driver = manager->Driver();
    PhysicalDevice physical;
    auto spare = std::make_shared<SimulatedAdapter>();
    physical.port = spare->openPort();
    // With every name from 0 to 127 in use, addDevice reports the collision and attaches no
    // device.
    EXPECT_EQ(driver.addDevice(&driver, &physical), STATUS_OBJECT_NAME_COLLISION);
    EXPECT_EQ(physical.attachedDevice, nullptr);
}

// A link factory that refuses the name USB2YKW0 with a collision, records every name it is asked
// for, and hands out links that remember Enable.
class RefusingLinks : public UserLinkFactory {
public:
    class Link : public UserLink {
    public:
        void Enable() override { enabled = true; }
        bool enabled = false;
    };
    std::unique_ptr<UserLink> CreateLink(const std::string& name, DeviceObject&, NTSTATUS& status) override {
        asked.push_back(name);
        if (name == "USB2YKW0") {
            status = STATUS_OBJECT_NAME_COLLISION;
            return nullptr;
        }
        return std::make_unique<Link>();
    }
    std::vector<std::string> asked;
};

TEST_F(StartupTest, FailedLinkMakesAddDeviceTryTheNextNumber) {
    RefusingLinks links;
    manager->Driver().links = &links;
    PlugFresh();
    // The refused link for number 0 makes addDevice move on to number 1.
    EXPECT_EQ(links.asked, (std::vector<std::string>{"USB2YKW0", "USB2YKW1"}));
    EXPECT_EQ(manager->NameOf(busId), "USB2YKW1");
    // The device made under number 0 is taken out of the namespace again when its link fails.
    EXPECT_FALSE(manager->Namespace().Exists("\\Device\\USB2YKW0"));
    EXPECT_TRUE(static_cast<RefusingLinks::Link*>(object->Link())->enabled);
    EXPECT_TRUE(LogHas("USB2YKW:CUSB2YKW::CUSB2YKW CreateWin32Name failed"));
    bus.unplug(busId);
    // The factory lives on this test's stack, so the driver's pointer to it is cleared before it
    // goes.
    manager->Driver().links = nullptr;
}

}  // namespace
}  // namespace usb2ykw::test
