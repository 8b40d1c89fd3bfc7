// A simulated USB adapter to the console's external bus, for tests.
//
// The adapter records every request handed to it and models:
//  - the 4-byte status word on the interrupt IN endpoint 3 (bits 8-15 are 1 once the FPGA is
//    configured);
//  - the FPGA configuration sequence: vendor request 0x01 with wValue 0 (reset), 2 (start loading),
//    the configuration bytes on bulk OUT endpoint 4, then 0x01 with wValue 1 (done); register
//    settings by vendor request 0x03 (wValue register, wIndex value);
//  - the target SRAM as the adapter addresses it: request 0x0B (read) or 0x0C (write) with the
//    address word in wValue and the page in wIndex's high byte; words below 0x4000 address the
//    fixed low window, words from 0x4000 the 16 KiB page; bulk OUT endpoint 1 writes and bulk IN
//    endpoint 2 reads from there on, advancing; request 0x0D announces a read length
//    (wValue = bits 0-15, wIndex high byte = bits 16-23): IN pieces then end at the announced
//    length; without an announcement reads stream;
//  - the EEPROM window: request 0x13 (IN, 4 bytes) returns the window word (size S in bits 0-15,
//    SRAM address P in bits 16-31), 0x12 loads the EEPROM into SRAM at P, 0x11 stores S bytes of
//    SRAM at P into the EEPROM;
//  - request 0x18 (post-transfer command), recorded only; any other OUT request is recorded; any
//    other IN request answers the bytes set with setVendorResponse(), else stalls;
//  - injected faults: stalls, errors, time-outs, hangs (a transfer that never completes until it
//    is cancelled or released) and short pieces; and unplugging.
//
// Ports from openPort() forward to the adapter; they stay usable (failing with NoDevice) after
// unplug(). Completions of transfers that finish at once run inside submit().
#pragma once

#include "platform/usb/usb_port.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class SimulatedAdapter : public std::enable_shared_from_this<SimulatedAdapter> {
public:
    // What the adapter saw: one record per submitted transfer, in submission order.
    struct Record {
        UsbTransferType type = UsbTransferType::Bulk;
        std::uint8_t endpoint = 0;  // bulk / interrupt
        UsbControlSetup setup;      // control
        std::size_t length = 0;     // the transfer's buffer length (wLength for control)
        std::uint32_t timeoutMs = 0;
        std::vector<std::uint8_t> data;  // OUT: the bytes taken; IN: the bytes delivered
        Status status = StatusCode::Ok;
        bool completed = false;  // false while a hung transfer waits
    };

    enum class FaultKind {
        Stall,    // completes with Stall, nothing moved
        Error,    // completes with Error, nothing moved
        Timeout,  // completes with Timeout when the transfer has a time-out, else hangs
        Hang,     // never completes until cancelled, released or unplugged
        Short,    // moves at most `shortLength` bytes, completes with Success
        Refuse,   // submit() itself fails with Error
    };

    // A fault for the (skip+1)-th matching transfer from now on. A control fault matches by
    // bRequest, a bulk or interrupt fault by endpoint address.
    struct Fault {
        UsbTransferType type = UsbTransferType::Bulk;
        std::uint8_t selector = 0;
        FaultKind kind = FaultKind::Stall;
        unsigned skip = 0;
        std::size_t shortLength = 0;
        bool repeat = false;  // stays in force for every later match
    };

    static constexpr std::uint32_t kPageSize = 0x4000;

    // The adapter's pipes (selected interface, in order); defaultPipes() has endpoints 1 (bulk
    // OUT), 2 (bulk IN), 3 (interrupt IN) and 4 (bulk OUT).
    explicit SimulatedAdapter(std::vector<UsbPipe> pipes = defaultPipes());
    static std::vector<UsbPipe> defaultPipes();

    std::unique_ptr<UsbPort> openPort();

    // --- set-up and inspection (thread-safe) ---
    void setStatusWord(std::uint32_t word);
    std::uint32_t statusWord() const;
    void setSelectConfigurationResult(Status status);
    void setVendorResponse(std::uint8_t request, std::vector<std::uint8_t> bytes);

    void writeSram(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> readSram(std::uint32_t address, std::size_t length) const;
    // Decodes an address word and page as the adapter does (linear SRAM address).
    static std::uint32_t decodeAddress(std::uint16_t addressWord, std::uint16_t pageIndex);

    void setEepromWindow(std::uint16_t sramAddress, std::uint16_t size);
    void setEeprom(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> eeprom() const;

    bool fpgaConfigured() const;
    std::vector<std::uint8_t> fpgaImage() const;  // bytes received while loading
    std::map<std::uint16_t, std::uint16_t> registers() const;

    void injectFault(const Fault& fault);
    void clearFaults();

    std::vector<Record> records() const;
    void clearRecords();

    // Hung transfers: waits (at most `limitMs`) until one waits; completes the oldest one as if
    // it had not hung.
    bool waitForHang(unsigned limitMs = 10000) const;
    bool hasHang() const;
    void releaseHang();

    // The device goes away: hung transfers complete with NoDevice, every later submit fails.
    void unplug();
    bool plugged() const;

private:
    friend class SimulatedPort;

    struct Pending {
        UsbTransfer transfer;
        UsbCompletion completion;
        std::size_t record = 0;
        std::uint64_t port = 0;
    };

    Status submit(std::uint64_t port, const UsbTransfer& transfer, UsbCompletion completion);
    void cancel(std::uint64_t port);
    Status selectConfiguration() const;
    std::vector<UsbPipe> pipes() const { return pipes_; }

    // Runs the model for a transfer (lock held); returns status and bytes moved.
    Status perform(const UsbTransfer& transfer, std::size_t limit, std::size_t& moved);
    Status performControl(const UsbTransfer& transfer, std::size_t& moved);
    Status performBulk(const UsbTransfer& transfer, std::size_t limit, std::size_t& moved);
    std::optional<Fault> takeFault(const UsbTransfer& transfer);
    void finish(Pending& pending, Status status, std::size_t moved);
    std::uint8_t* sramByte(std::uint32_t address);
    std::uint8_t sramRead(std::uint32_t address) const;

    const std::vector<UsbPipe> pipes_;
    mutable std::mutex mutex_;
    mutable std::condition_variable hangChanged_;
    bool plugged_ = true;
    Status selectResult_ = StatusCode::Ok;
    std::uint32_t statusWord_ = 0;
    std::map<std::uint8_t, std::vector<std::uint8_t>> vendorResponses_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> sramPages_;
    std::uint32_t readPointer_ = 0;
    std::uint32_t writePointer_ = 0;
    std::optional<std::uint32_t> announced_;
    std::uint16_t eepromAddress_ = 0x2000;
    std::uint16_t eepromSize_ = 256;
    std::vector<std::uint8_t> eeprom_;
    enum class FpgaState { Idle, Reset, Loading } fpgaState_ = FpgaState::Idle;
    std::vector<std::uint8_t> fpgaImage_;
    std::map<std::uint16_t, std::uint16_t> registers_;
    std::vector<Fault> faults_;
    std::vector<Record> records_;
    std::vector<Pending> hung_;
    std::uint64_t nextPort_ = 1;
};

}  // namespace platform
