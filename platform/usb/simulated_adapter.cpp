/*
 * Models the adapter for tests: each port forwards to the shared SimulatedAdapter, whose submit()
 * records the transfer, applies the first matching injected fault and runs the vendor-request and
 * endpoint model under the one mutex. Transfers that finish at once are recorded by finish() and
 * then completed by calling the completion after the lock is released. Hung transfers wait in
 * hung_ until releaseHang(), cancel() of their port or unplug() completes them the same way. The
 * model's state is the status word, the FPGA loading state, lazily created 16 KiB SRAM pages, the
 * read and write pointers with an optional announced read length, and the EEPROM window.
 */
#include "platform/usb/simulated_adapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Endpoint addresses with bit 7 set are IN (0x82, 0x83); the others are OUT.
constexpr std::uint8_t kEndpointWrite = 0x01;
constexpr std::uint8_t kEndpointRead = 0x82;
constexpr std::uint8_t kEndpointStatus = 0x83;
constexpr std::uint8_t kEndpointFpga = 0x04;

constexpr std::uint8_t kRequestFpga = 0x01;
constexpr std::uint8_t kRequestRegister = 0x03;
constexpr std::uint8_t kRequestReadAddress = 0x0B;
constexpr std::uint8_t kRequestWriteAddress = 0x0C;
constexpr std::uint8_t kRequestAnnounceRead = 0x0D;
constexpr std::uint8_t kRequestEepromStore = 0x11;
constexpr std::uint8_t kRequestEepromLoad = 0x12;
constexpr std::uint8_t kRequestEepromWindow = 0x13;
constexpr std::uint8_t kRequestCommand = 0x18;

}  // namespace

// A handle on the adapter that a driver holds; its transfers are tagged so that cancel() ends
// only its own.
class SimulatedPort : public UsbPort {
public:
    // The id ties this port's hung transfers to it, so cancel() and the destructor end only those.
    SimulatedPort(std::shared_ptr<SimulatedAdapter> adapter, std::uint64_t id)
        : adapter_(std::move(adapter)), id_(id) {}
    // Destroying a port ends its hung transfers with Cancelled, so no completion is left waiting
    // on a port that is gone.
    ~SimulatedPort() override { adapter_->cancel(id_); }

    Status selectConfiguration() override { return adapter_->selectConfiguration(); }
    std::vector<UsbPipe> pipes() const override { return adapter_->pipes(); }
    Status submit(const UsbTransfer& transfer, UsbCompletion completion) override {
        return adapter_->submit(id_, transfer, std::move(completion));
    }
    void cancel() override { adapter_->cancel(id_); }

private:
    std::shared_ptr<SimulatedAdapter> adapter_;
    std::uint64_t id_;
};

// eepromSize_ (256 unless changed) sets the initial EEPROM length; every byte starts at 0xFF.
SimulatedAdapter::SimulatedAdapter(std::vector<UsbPipe> pipes) : pipes_(std::move(pipes)) {
    eeprom_.assign(eepromSize_, 0xFF);
}

std::vector<UsbPipe> SimulatedAdapter::defaultPipes() {
    return {
        {kEndpointWrite, UsbEndpointType::Bulk, 64},
        {kEndpointRead, UsbEndpointType::Bulk, 64},
        {kEndpointStatus, UsbEndpointType::Interrupt, 4},
        {kEndpointFpga, UsbEndpointType::Bulk, 64},
    };
}

// Only the id counter needs the lock. shared_from_this() requires that the adapter is owned by a
// std::shared_ptr; the port keeps it alive.
std::unique_ptr<UsbPort> SimulatedAdapter::openPort() {
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextPort_++;
    }
    return std::make_unique<SimulatedPort>(shared_from_this(), id);
}

void SimulatedAdapter::setStatusWord(std::uint32_t word) {
    std::lock_guard lock(mutex_);
    statusWord_ = word;
}

std::uint32_t SimulatedAdapter::statusWord() const {
    std::lock_guard lock(mutex_);
    return statusWord_;
}

void SimulatedAdapter::setSelectConfigurationResult(Status status) {
    std::lock_guard lock(mutex_);
    selectResult_ = std::move(status);
}

void SimulatedAdapter::setVendorResponse(std::uint8_t request, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    vendorResponses_[request] = std::move(bytes);
}

// Words below 0x4000 are linear addresses in the fixed low window and ignore the page. From 0x4000
// on, the page comes from wIndex's high byte and the word's low 14 bits give the offset. Example:
// word 0x4010 with index 0x0300 gives 3 * 0x4000 + 0x0010 = 0xC010, and word 0x0123 gives 0x0123.
std::uint32_t SimulatedAdapter::decodeAddress(std::uint16_t addressWord, std::uint16_t pageIndex) {
    if (addressWord < kPageSize) return addressWord;
    const std::uint32_t page = pageIndex >> 8;
    return page * kPageSize + (addressWord & (kPageSize - 1));
}

// Writing creates the page on first use, filled with zeros.
std::uint8_t* SimulatedAdapter::sramByte(std::uint32_t address) {
    auto& page = sramPages_[address / kPageSize];
    if (page.empty()) page.assign(kPageSize, 0);
    return &page[address % kPageSize];
}

// Reading never creates a page: an untouched page reads as 0, so read-only paths such as
// readSram() and the EEPROM store can run on const state.
std::uint8_t SimulatedAdapter::sramRead(std::uint32_t address) const {
    const auto it = sramPages_.find(address / kPageSize);
    return it == sramPages_.end() ? 0 : it->second[address % kPageSize];
}

void SimulatedAdapter::writeSram(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < bytes.size(); ++i) *sramByte(address + static_cast<std::uint32_t>(i)) = bytes[i];
}

std::vector<std::uint8_t> SimulatedAdapter::readSram(std::uint32_t address, std::size_t length) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = sramRead(address + static_cast<std::uint32_t>(i));
    return out;
}

// Growing the window pads the EEPROM with 0xFF; shrinking it drops the bytes past the new size.
void SimulatedAdapter::setEepromWindow(std::uint16_t sramAddress, std::uint16_t size) {
    std::lock_guard lock(mutex_);
    eepromAddress_ = sramAddress;
    eepromSize_ = size;
    eeprom_.resize(size, 0xFF);
}

// The contents are fitted to the current window size: short input is padded with 0xFF and long
// input is cut.
void SimulatedAdapter::setEeprom(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    bytes.resize(eepromSize_, 0xFF);
    eeprom_ = std::move(bytes);
}

std::vector<std::uint8_t> SimulatedAdapter::eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
}

// True when bits 8-15 of the status word equal 1, whether the FPGA sequence set them or
// setStatusWord() did.
bool SimulatedAdapter::fpgaConfigured() const {
    std::lock_guard lock(mutex_);
    return ((statusWord_ >> 8) & 0xFF) == 1;
}

std::vector<std::uint8_t> SimulatedAdapter::fpgaImage() const {
    std::lock_guard lock(mutex_);
    return fpgaImage_;
}

std::map<std::uint16_t, std::uint16_t> SimulatedAdapter::registers() const {
    std::lock_guard lock(mutex_);
    return registers_;
}

void SimulatedAdapter::injectFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void SimulatedAdapter::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<SimulatedAdapter::Record> SimulatedAdapter::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void SimulatedAdapter::clearRecords() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// submit() notifies hangChanged_ each time a transfer hangs; the predicate also returns true at
// once if one is already waiting.
bool SimulatedAdapter::waitForHang(unsigned limitMs) const {
    std::unique_lock lock(mutex_);
    return hangChanged_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return !hung_.empty(); });
}

bool SimulatedAdapter::hasHang() const {
    std::lock_guard lock(mutex_);
    return !hung_.empty();
}

// Takes the oldest hung transfer and runs it over its full buffer length, as if it had never hung.
// The completion runs after the lock is released, so it may submit again without deadlocking on
// the non-recursive mutex.
void SimulatedAdapter::releaseHang() {
    std::unique_lock lock(mutex_);
    if (hung_.empty()) return;
    Pending pending = std::move(hung_.front());
    hung_.erase(hung_.begin());
    std::size_t moved = 0;
    const Status status = perform(pending.transfer, pending.transfer.data.size(), moved);
    finish(pending, status, moved);
    lock.unlock();
    pending.completion(status, moved);
}

// Hung transfers are taken out and finished under the lock but completed outside it. From now on
// submit() returns NoDevice without calling the completion.
void SimulatedAdapter::unplug() {
    std::vector<Pending> hung;
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
        hung.swap(hung_);
        for (auto& pending : hung) finish(pending, StatusCode::NoDevice, 0);
    }
    for (auto& pending : hung) pending.completion(StatusCode::NoDevice, 0);
}

bool SimulatedAdapter::plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

Status SimulatedAdapter::selectConfiguration() const {
    std::lock_guard lock(mutex_);
    return plugged_ ? selectResult_ : StatusCode::NoDevice;
}

// Control faults match by bRequest, bulk and interrupt faults by endpoint. Only the first matching
// fault in injection order is looked at: if it still has skips left, it uses one and this transfer
// runs normally, even when a later fault would also match. Example: skip 1 lets the first match
// pass (skip becomes 0) and hits the second. A fault without repeat is removed once it hits.
std::optional<SimulatedAdapter::Fault> SimulatedAdapter::takeFault(const UsbTransfer& transfer) {
    const std::uint8_t selector =
        transfer.type == UsbTransferType::Control ? transfer.setup.request : transfer.endpoint;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->type != transfer.type || it->selector != selector) continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        Fault fault = *it;
        if (!fault.repeat) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

// IN records keep the first `moved` bytes delivered into the buffer. OUT records, which already
// hold every byte offered, are cut to the bytes actually taken, for example by a Short fault.
void SimulatedAdapter::finish(Pending& pending, Status status, std::size_t moved) {
    Record& record = records_[pending.record];
    record.status = std::move(status);
    record.completed = true;
    if (pending.transfer.isIn()) {
        record.data.assign(pending.transfer.data.data(), pending.transfer.data.data() + moved);
    } else if (moved < record.data.size()) {
        record.data.resize(moved);
    }
}

// A Refuse fault is used up but leaves no record and never calls the completion. Every other
// outcome, including a failure, is recorded before the model runs, so `pending.record` indexes the
// record that finish() later updates.
Status SimulatedAdapter::submit(std::uint64_t port, const UsbTransfer& transfer, UsbCompletion completion) {
    std::unique_lock lock(mutex_);
    if (!plugged_) return StatusCode::NoDevice;
    const std::optional<Fault> fault = takeFault(transfer);
    if (fault && fault->kind == FaultKind::Refuse) return StatusCode::Failed;

    Record record;
    record.type = transfer.type;
    record.endpoint = transfer.endpoint;
    record.setup = transfer.setup;
    record.length = transfer.data.size();
    record.timeoutMs = transfer.timeoutMs;
    if (!transfer.isIn()) record.data.assign(transfer.data.begin(), transfer.data.end());
    records_.push_back(std::move(record));
    Pending pending{transfer, std::move(completion), records_.size() - 1, port};

    Status status = StatusCode::Ok;
    std::size_t moved = 0;
    if (fault) {
        switch (fault->kind) {
            case FaultKind::Stall: status = StatusCode::Stall; break;
            case FaultKind::Error: status = StatusCode::Failed; break;
            // A Timeout fault gives TimedOut only when the transfer has a non-zero time-out; with
            // 0 it falls through and hangs exactly like Hang.
            case FaultKind::Timeout:
            case FaultKind::Hang:
                if (fault->kind == FaultKind::Timeout && transfer.timeoutMs != 0) {
                    status = StatusCode::TimedOut;
                    break;
                }
                // A hung transfer returns Ok from submit(); its completion runs only later, from
                // releaseHang(), cancel() or unplug().
                hung_.push_back(std::move(pending));
                records_.back().completed = false;
                hangChanged_.notify_all();
                return StatusCode::Ok;
            case FaultKind::Short:
                // The Short limit is capped by the buffer size, so shortLength 3 on an 8-byte
                // buffer moves 3 bytes, while on a 2-byte buffer it moves 2.
                status = perform(transfer, std::min(fault->shortLength, transfer.data.size()), moved);
                break;
            case FaultKind::Refuse: break;
        }
    } else {
        status = perform(transfer, transfer.data.size(), moved);
    }
    finish(pending, status, moved);
    // The completion runs without the lock held, so it may call back into the adapter, for example
    // to submit the next piece.
    lock.unlock();
    pending.completion(status, moved);
    return StatusCode::Ok;
}

// Only transfers tagged with this port id are cancelled; the others stay in hung_ in their order.
void SimulatedAdapter::cancel(std::uint64_t port) {
    std::vector<Pending> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (auto it = hung_.begin(); it != hung_.end();) {
            if (it->port == port) {
                finish(*it, StatusCode::Cancelled, 0);
                cancelled.push_back(std::move(*it));
                it = hung_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& pending : cancelled) pending.completion(StatusCode::Cancelled, 0);
}

// `limit` is the most bytes the endpoint model may move; control transfers ignore it and use their
// own buffer length.
Status SimulatedAdapter::perform(const UsbTransfer& transfer, std::size_t limit, std::size_t& moved) {
    moved = 0;
    if (transfer.type == UsbTransferType::Control) return performControl(transfer, moved);
    return performBulk(transfer, limit, moved);
}

Status SimulatedAdapter::performControl(const UsbTransfer& transfer, std::size_t& moved) {
    const UsbControlSetup& s = transfer.setup;
    // Bits 5-6 of bmRequestType give the request type, and 0x40 there means vendor; standard and
    // class requests stall.
    if ((s.requestType & 0x60) != 0x40) return StatusCode::Stall;  // vendor requests only
    if (s.isIn()) {
        std::vector<std::uint8_t> answer;
        if (s.request == kRequestEepromWindow) {
            // Size in bits 0-15 and address in bits 16-31, sent little-endian. Example: address
            // 0x1000 and size 4 give 0x10000004, sent as bytes 04 00 00 10.
            const std::uint32_t word = (std::uint32_t{eepromAddress_} << 16) | eepromSize_;
            answer = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                      static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        } else if (auto it = vendorResponses_.find(s.request); it != vendorResponses_.end()) {
            answer = it->second;
        } else {
            return StatusCode::Stall;
        }
        // An answer longer than the buffer is cut to the buffer; a shorter one moves only its own
        // length.
        moved = std::min(answer.size(), transfer.data.size());
        std::copy_n(answer.begin(), moved, transfer.data.begin());
        return StatusCode::Ok;
    }
    switch (s.request) {
        // The steps must come in order: 0 resets the FPGA and clears the status byte, 2 starts
        // loading only after a reset and empties the image, 1 ends loading only from Loading and
        // marks the FPGA configured only if image bytes arrived. A step out of order is ignored.
        case kRequestFpga:
            if (s.value == 0) {
                fpgaState_ = FpgaState::Reset;
                statusWord_ &= ~0xFF00u;
            } else if (s.value == 2 && fpgaState_ == FpgaState::Reset) {
                fpgaState_ = FpgaState::Loading;
                fpgaImage_.clear();
            } else if (s.value == 1 && fpgaState_ == FpgaState::Loading) {
                fpgaState_ = FpgaState::Idle;
                if (!fpgaImage_.empty()) statusWord_ = (statusWord_ & ~0xFF00u) | 0x0100u;
            }
            break;
        case kRequestRegister: registers_[s.value] = s.index; break;
        case kRequestReadAddress:
            // Setting a new read address drops any pending announcement, so the next read streams
            // until it is announced again.
            readPointer_ = decodeAddress(s.value, s.index);
            announced_.reset();
            break;
        case kRequestWriteAddress: writePointer_ = decodeAddress(s.value, s.index); break;
        case kRequestAnnounceRead:
            // The length is 24 bits: wValue gives bits 0-15 and wIndex's high byte gives bits
            // 16-23. Example: wValue 10 with wIndex 0 announces 10 bytes.
            announced_ = s.value | (std::uint32_t{static_cast<std::uint16_t>(s.index >> 8)} << 16);
            break;
        case kRequestEepromStore:
            // The store copies S bytes of SRAM from P into the EEPROM; the load below copies the
            // other way and creates any SRAM pages it needs.
            for (std::uint32_t i = 0; i < eepromSize_; ++i) eeprom_[i] = sramRead(eepromAddress_ + i);
            break;
        case kRequestEepromLoad:
            for (std::uint32_t i = 0; i < eepromSize_; ++i) *sramByte(eepromAddress_ + i) = eeprom_[i];
            break;
        case kRequestCommand:
        default: break;
    }
    // Every accepted OUT request, including 0x18 and unknown ones, reports its whole data stage as
    // moved.
    moved = transfer.data.size();
    return StatusCode::Ok;
}

Status SimulatedAdapter::performBulk(const UsbTransfer& transfer, std::size_t limit, std::size_t& moved) {
    // An endpoint that is not among the adapter's pipes stalls, and a bulk transfer on an
    // interrupt pipe (or the reverse) fails.
    const auto pipe = std::find_if(pipes_.begin(), pipes_.end(),
                                   [&](const UsbPipe& p) { return p.endpointAddress == transfer.endpoint; });
    if (pipe == pipes_.end()) return StatusCode::Stall;
    const bool interrupt = transfer.type == UsbTransferType::Interrupt;
    if ((pipe->type == UsbEndpointType::Interrupt) != interrupt) return StatusCode::Failed;

    switch (transfer.endpoint) {
        case kEndpointStatus: {
            const std::uint8_t word[4] = {
                static_cast<std::uint8_t>(statusWord_), static_cast<std::uint8_t>(statusWord_ >> 8),
                static_cast<std::uint8_t>(statusWord_ >> 16), static_cast<std::uint8_t>(statusWord_ >> 24)};
            // The status word goes out little-endian, so byte 1 is bits 8-15, the FPGA byte. A
            // Short fault or a short buffer cuts the 4 bytes.
            moved = std::min<std::size_t>({4, limit, transfer.data.size()});
            std::copy_n(word, moved, transfer.data.begin());
            return StatusCode::Ok;
        }
        case kEndpointRead: {
            std::size_t n = limit;
            // An announcement caps this piece at the bytes still announced. Example: 10 announced
            // and a 64-byte buffer move 10 and use the announcement up, so the next 64-byte read
            // streams all 64.
            if (announced_) n = std::min<std::size_t>(n, *announced_);
            for (std::size_t done = 0; done < n;) {
                const std::uint32_t offset = readPointer_ % kPageSize;
                // The copy goes in runs that stop at page ends. Example: from pointer 0x3FFE, 4
                // bytes are read as 2 bytes from page 0 and then 2 from page 1; a page never
                // written reads as zeros.
                const std::size_t run = std::min<std::size_t>(n - done, kPageSize - offset);
                const auto page = sramPages_.find(readPointer_ / kPageSize);
                if (page == sramPages_.end()) {
                    std::fill_n(transfer.data.data() + done, run, 0);
                } else {
                    std::copy_n(page->second.begin() + offset, run, transfer.data.data() + done);
                }
                done += run;
                readPointer_ += static_cast<std::uint32_t>(run);
            }
            if (announced_) {
                *announced_ -= static_cast<std::uint32_t>(n);
                if (*announced_ == 0) announced_.reset();
            }
            moved = n;
            return StatusCode::Ok;
        }
        case kEndpointWrite:
            // The write pointer advances with every byte, and pages are created as they are
            // reached.
            for (std::size_t i = 0; i < limit; ++i) *sramByte(writePointer_++) = transfer.data[i];
            moved = limit;
            return StatusCode::Ok;
        case kEndpointFpga:
            // Outside the loading step the bytes are still reported as moved but are dropped.
            if (fpgaState_ == FpgaState::Loading)
                fpgaImage_.insert(fpgaImage_.end(), transfer.data.data(), transfer.data.data() + limit);
            moved = limit;
            return StatusCode::Ok;
        default:
            // Any other pipe in a custom pipe list takes OUT data and discards it, while an IN
            // transfer on it stalls.
            if (pipe->isIn()) return StatusCode::Stall;
            moved = limit;
            return StatusCode::Ok;
    }
}

}  // namespace platform
