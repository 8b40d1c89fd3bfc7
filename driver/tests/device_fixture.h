// A started USB2YKW device on a simulated adapter, and helpers that send it requests the way the
// socket server does (a packet handed to the dispatch routine, then waited for).
#pragma once

#include "driver/USB2YKW.h"
#include "driver/device_manager.h"
#include "driver/driver_log.h"
#include "driver/drventry.h"
#include "driver/usb2ykw_ioctl.h"

#include "platform/usb/simulated_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace usb2ykw::test {

using platform::SimulatedAdapter;
using platform::UsbTransferType;
using Bytes = std::vector<std::uint8_t>;

// A read sink that keeps every delivered byte in order and accepts every delivery; Finished is
// left to the base class.
class VectorSink : public IrpReadSink {
public:
    bool Deliver(const std::uint8_t* data, std::size_t length) override {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;
};

struct IoctlResult {
    // STATUS_PENDING until Call stores the packet's final status.
    NTSTATUS status = STATUS_PENDING;
    std::size_t information = 0;
    Bytes output;  // the first `information` bytes of the system buffer
};

// Packs each word into four bytes with StoreWord, in order; {1, 2} gives 8 bytes.
inline Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes b(words.size() * 4);
    std::size_t i = 0;
    for (std::uint32_t w : words) StoreWord(&b[4 * i++], w);
    return b;
}

// The seed shifts every byte, so two patterns of one length can be told apart.
inline Bytes Pattern(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// A recorded vendor request: bRequest, wValue, wIndex.
struct Vendor {
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    // The defaulted comparison compares all three fields, so vectors of Vendor can be compared
    // with EXPECT_EQ.
    bool operator==(const Vendor&) const = default;
};

// gtest calls PrintTo to show a Vendor in failure messages, with every field in hex.
inline void PrintTo(const Vendor& v, std::ostream* os) {
    *os << "{0x" << std::hex << int(v.request) << ", 0x" << v.value << ", 0x" << v.index << "}";
}

class DeviceFixture : public ::testing::Test {
protected:
    // The sink can be called away from the test's thread; LogHas reads the log under the same
    // mutex.
    void SetUp() override {
        SetDriverLogSink([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        });
        // The image is cleared both here and in TearDown, so no test's FPGA image carries into the
        // next one.
        SetFpgaImage(nullptr);
        manager = std::make_unique<DeviceManager>(std::nullopt);
        ASSERT_TRUE(bus.start(*manager).ok());
    }
    void TearDown() override {
        // The bus, started on *manager, is stopped before the manager is destroyed.
        bus.stop();
        manager.reset();
        SetDriverLogSink({});
        SetFpgaImage(nullptr);
    }

    // Plugs an adapter whose FPGA is configured already (so the start sends only the status
    // read) and forgets what the start recorded.
    void PlugConfigured(std::vector<platform::UsbPipe> pipes = SimulatedAdapter::defaultPipes()) {
        // The pipes default to the simulated adapter's standard set; a test passes others to try a
        // different layout.
        adapter = std::make_shared<SimulatedAdapter>(std::move(pipes));
        adapter->setStatusWord(0x0100);
        busId = bus.plug(adapter);
        object = ObjectOf(busId);
        // Clearing the records after the start leaves VendorRequests and Pieces showing only the
        // test's own traffic.
        adapter->clearRecords();
    }

    // Null when the bus id has no device; otherwise the CUSB2YKW kept in the device's extension.
    CUSB2YKW* ObjectOf(std::uint64_t id) {
        DeviceObject* d = manager->DeviceOf(id);
        return d == nullptr ? nullptr : static_cast<CUSB2YKW*>(d->extension);
    }

    // CallDriver may return before the packet completes; waiting on `completed` makes every helper
    // synchronous, and status is read only after that.
    NTSTATUS Call(Irp& irp) {
        CallDriver(object->Device(), &irp);
        irp.completed.Wait();
        return irp.status;
    }

    // `information` receives the byte count that the driver reports for the write.
    NTSTATUS Write(const Bytes& data, std::size_t* information = nullptr) {
        Irp irp;
        irp.major = MajorFunction::Write;
        irp.writeData = data;
        const NTSTATUS status = Call(irp);
        if (information != nullptr) *information = irp.information;
        return status;
    }

    // The driver hands the read's bytes to the sink through Deliver; they are moved into `out`
    // once the packet completes.
    NTSTATUS Read(std::uint32_t length, Bytes& out, std::size_t* information = nullptr) {
        VectorSink sink;
        Irp irp;
        irp.major = MajorFunction::Read;
        irp.length = length;
        irp.readSink = &sink;
        const NTSTATUS status = Call(irp);
        out = std::move(sink.bytes);
        if (information != nullptr) *information = irp.information;
        return status;
    }

    // Input goes in through systemBuffer, and the output comes back in the same buffer.
    IoctlResult Ioctl(std::uint32_t code, const Bytes& input, std::uint32_t outputLength) {
        Irp irp;
        irp.major = MajorFunction::DeviceControl;
        irp.ioControlCode = code;
        irp.inputLength = static_cast<std::uint32_t>(input.size());
        irp.outputLength = outputLength;
        irp.systemBuffer = input;
        IoctlResult r;
        r.status = Call(irp);
        r.information = irp.information;
        // The output is cut to `information` bytes, clamped to the buffer's size so that a larger
        // count never reads past its end.
        r.output.assign(
            irp.systemBuffer.begin(),
            irp.systemBuffer.begin() + static_cast<std::ptrdiff_t>(std::min(irp.information, irp.systemBuffer.size())));
        return r;
    }

    // The recorded vendor requests and the bulk pieces of an endpoint.
    std::vector<Vendor> VendorRequests() const {
        // Only control transfers, in the order they were recorded.
        std::vector<Vendor> v;
        for (const auto& r : adapter->records())
            if (r.type == UsbTransferType::Control) v.push_back({r.setup.request, r.setup.value, r.setup.index});
        return v;
    }
    // The lengths of every bulk or other non-control transfer on `endpoint`, in order; this shows
    // how a transfer was split into pieces.
    std::vector<std::size_t> Pieces(std::uint8_t endpoint) const {
        std::vector<std::size_t> v;
        for (const auto& r : adapter->records())
            if (r.type != UsbTransferType::Control && r.endpoint == endpoint) v.push_back(r.length);
        return v;
    }
    // True when any logged line contains `text` as a substring.
    bool LogHas(const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const auto& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    platform::SimulatedBus bus;
    std::unique_ptr<DeviceManager> manager;
    std::shared_ptr<SimulatedAdapter> adapter;
    std::uint64_t busId = 0;
    // Null until PlugConfigured, and null again if ObjectOf finds no device.
    CUSB2YKW* object = nullptr;
    std::mutex logMutex;
    std::vector<std::string> log;
};

}  // namespace usb2ykw::test
