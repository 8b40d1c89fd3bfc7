/*
 * Turns each call into one request over a local stream socket to the daemon serving the device.
 * Open connects to the path PathOf derives, and every operation funnels through Transact, which
 * writes a four-word header and the input, then reads data frames until a done frame brings
 * status, information and output bytes. Any read failure or frame out of step closes the stream
 * through Lost, so later calls return STATUS_DEVICE_NOT_CONNECTED until Open succeeds again.
 */
#include "driver/client/usb2ykw_client.h"

#include "driver/driver_settings.h"
#include "driver/wire_protocol.h"

#include <algorithm>
#include <cstring>

namespace usb2ykw {

std::string Usb2ykwClient::PathOf(const std::string& name) {
    // A name holding a slash is returned unchanged, so relative and absolute socket paths pass
    // straight through.
    if (name.find('/') != std::string::npos) return name;
    std::string bare = name;
    // The four-character Win32 device prefix is stripped, so "\\.\USB2YKW0" and "USB2YKW0" give
    // the same socket path.
    if (bare.rfind("\\\\.\\", 0) == 0) bare = bare.substr(4);
    return SocketDirectory() + "/" + bare;
}

bool Usb2ykwClient::Open(const std::string& name) {
    platform::Result<platform::LocalStream> connected = platform::connectLocal(PathOf(name));
    // The stream is replaced whether or not the connect succeeded; a failure leaves an invalid
    // default stream, which the result reports.
    stream_ = std::move(connected).valueOr(platform::LocalStream());
    return stream_.valid();
}

NTSTATUS Usb2ykwClient::Lost() {
    // Once framing is lost the stream is never reused; every later call stops at the validity
    // check in Transact.
    stream_.close();
    return STATUS_DEVICE_NOT_CONNECTED;
}

NTSTATUS Usb2ykwClient::Transact(std::uint32_t op, std::uint32_t code, const void* input, std::uint32_t inputLength,
                                 std::uint8_t* output, std::uint32_t outputLength, std::uint8_t* readBuffer,
                                 std::uint32_t readLength, std::uint32_t* information) {
    // Zeroed first so that every early return leaves a defined count.
    if (information != nullptr) *information = 0;
    if (!stream_.valid()) return STATUS_DEVICE_NOT_CONNECTED;
    std::uint8_t header[wire::kRequestHeaderSize];
    StoreWord(header, op);
    StoreWord(header + 4, code);
    StoreWord(header + 8, inputLength);
    // The fourth word is the capacity the daemon may fill: the read length for reads, the output
    // buffer size otherwise.
    StoreWord(header + 12, op == wire::kOpRead ? readLength : outputLength);
    // A daemon that refuses the connection answers and closes it, possibly before the request
    // went out: the answer is read even when sending failed.
    const bool sent =
        stream_.writeAll(header, sizeof header) && (inputLength == 0 || stream_.writeAll(input, inputLength));

    std::uint32_t received = 0;  // read bytes placed so far
    // Zero or more data frames come first, then one done frame. Only reads pass a nonzero
    // readLength, so for the other operations any data frame with bytes fails the check below.
    for (;;) {
        std::uint8_t kind[4];
        if (!stream_.readAll(kind, 4)) return Lost();
        if (LoadWord(kind) == wire::kFrameData) {
            std::uint8_t word[4];
            if (!stream_.readAll(word, 4)) return Lost();
            const std::uint32_t n = LoadWord(word);
            // A daemon never sends more than was asked for; anything else breaks the stream.
            if (n > readLength - received || n > wire::kMaximumDataFrame) return Lost();
            // The check above keeps received at most readLength, so the subtraction cannot wrap.
            // With readLength 100, frames of 60 and 40 fill the buffer exactly, and a further
            // frame of 1 would be taken as lost.
            if (!stream_.readAll(readBuffer + received, n)) return Lost();
            received += n;
            continue;
        }
        if (LoadWord(kind) != wire::kFrameDone) return Lost();
        // The done frame's body is three words: status, information and output length.
        std::uint8_t done[12];
        if (!stream_.readAll(done, sizeof done)) return Lost();
        const NTSTATUS status = LoadWord(done);
        std::uint32_t info = LoadWord(done + 4);
        const std::uint32_t length = LoadWord(done + 8);
        // Output longer than the caller's buffer is not truncated: its unread bytes would leave
        // the stream out of step.
        if (length > outputLength) return Lost();
        if (length > 0 && !stream_.readAll(output, length)) return Lost();
        // For reads the count reported is capped at the bytes that really arrived. If the daemon
        // claims 512 but 300 came, 300 is reported.
        if (op == wire::kOpRead) info = std::min(info, received);
        if (information != nullptr) *information = info;
        // When the request did not fully go out, this answer is the last thing on the stream, so
        // it is closed after its status is taken.
        if (!sent) stream_.close();
        return status;
    }
}

NTSTATUS Usb2ykwClient::Read(void* buffer, std::uint32_t length, std::uint32_t* transferred) {
    // A read has no input and no output buffer; its bytes arrive only as data frames into buffer.
    return Transact(wire::kOpRead, 0, nullptr, 0, nullptr, 0, static_cast<std::uint8_t*>(buffer), length, transferred);
}

NTSTATUS Usb2ykwClient::Write(const void* data, std::uint32_t length, std::uint32_t* transferred) {
    // The data goes as input, and the answer carries no output bytes because outputLength is 0.
    return Transact(wire::kOpWrite, 0, data, length, nullptr, 0, nullptr, 0, transferred);
}

NTSTATUS Usb2ykwClient::IoControl(std::uint32_t code, const void* input, std::uint32_t inputLength, void* output,
                                  std::uint32_t outputLength, std::uint32_t* information) {
    return Transact(wire::kOpIoControl, code, input, inputLength, static_cast<std::uint8_t*>(output), outputLength,
                    nullptr, 0, information);
}

NTSTATUS Usb2ykwClient::VendorRequest(const VendorRequestHeader& header, const void* data, void* received,
                                      std::uint32_t receivedLength, std::uint32_t* information) {
    // Direction follows receivedLength. Zero means host to device: the wLength payload follows the
    // header in the input. Otherwise only the header goes, and the device's bytes come back as
    // output.
    const bool out = receivedLength == 0;
    std::vector<std::uint8_t> input(kVendorRequestHeaderSize + (out ? header.wLength : 0));
    StoreVendorRequestHeader(input.data(), header);
    // With data null and wLength nonzero, the payload goes out as zeros because the vector is
    // value-initialised.
    if (out && header.wLength > 0 && data != nullptr)
        std::memcpy(input.data() + kVendorRequestHeaderSize, data, header.wLength);
    return IoControl(IOCTL_USB2YKW_VENDOR_REQUEST, input.data(), static_cast<std::uint32_t>(input.size()), received,
                     receivedLength, information);
}

NTSTATUS Usb2ykwClient::SetTimeout(std::uint32_t milliseconds, std::uint32_t* previous) {
    std::uint8_t in[4];
    // Zeroed, so previous reads 0 when no output arrived; it is set whatever the status.
    std::uint8_t out[4] = {0, 0, 0, 0};
    StoreWord(in, milliseconds);
    std::uint32_t info = 0;
    const NTSTATUS status = IoControl(IOCTL_USB2YKW_SET_MS_TIMEOUT, in, 4, out, 4, &info);
    if (previous != nullptr) *previous = LoadWord(out);
    return status;
}

namespace {

// Shared by both offset setters. The input is 8 bytes when a command is given and 4 otherwise.
// previous is filled only when a whole word came back.
NTSTATUS SetOffset(Usb2ykwClient& client, std::uint32_t code, std::uint32_t address,
                   std::optional<std::uint32_t> command, std::uint32_t* previous) {
    std::uint8_t in[8];
    std::uint8_t out[4] = {0, 0, 0, 0};
    StoreWord(in, address);
    StoreWord(in + 4, command.value_or(0));
    std::uint32_t info = 0;
    // Without a command only 4 bytes are sent, so the zero stored at in + 4 never goes out.
    const NTSTATUS status = client.IoControl(code, in, command ? 8 : 4, out, 4, &info);
    if (previous != nullptr) *previous = info >= 4 ? LoadWord(out) : 0;
    return status;
}

}  // namespace

NTSTATUS Usb2ykwClient::SetWriteOffset(std::uint32_t address, std::optional<std::uint32_t> postWriteCommand,
                                       std::uint32_t* previous) {
    return SetOffset(*this, IOCTL_USB2YKW_SET_WRITE_OFFSET, address, postWriteCommand, previous);
}

NTSTATUS Usb2ykwClient::SetReadOffset(std::uint32_t address, std::optional<std::uint32_t> readCommand,
                                      std::uint32_t* previous) {
    return SetOffset(*this, IOCTL_USB2YKW_SET_READ_OFFSET, address, readCommand, previous);
}

NTSTATUS Usb2ykwClient::ReadStatus(std::uint32_t* word) {
    std::uint8_t out[4] = {0, 0, 0, 0};
    std::uint32_t info = 0;
    const NTSTATUS status = IoControl(IOCTL_USB2YKW_READ_STATUS, nullptr, 0, out, 4, &info);
    // word is set whatever the status, and stays 0 unless output arrived.
    if (word != nullptr) *word = LoadWord(out);
    return status;
}

NTSTATUS Usb2ykwClient::InitDevice() { return IoControl(IOCTL_USB2YKW_INIT_DEVICE, nullptr, 0, nullptr, 0, nullptr); }

NTSTATUS Usb2ykwClient::ResetPipe() { return IoControl(IOCTL_USB2YKW_RESET_PIPE, nullptr, 0, nullptr, 0, nullptr); }

NTSTATUS Usb2ykwClient::WriteEeprom(const void* data, std::uint32_t length, std::uint32_t* staged) {
    std::uint8_t out[4] = {0, 0, 0, 0};
    std::uint32_t info = 0;
    const NTSTATUS status = IoControl(IOCTL_USB2YKW_WRITE_EEPROM, data, length, out, 4, &info);
    // staged is taken only from a whole output word, and is 0 otherwise.
    if (staged != nullptr) *staged = info >= 4 ? LoadWord(out) : 0;
    return status;
}

NTSTATUS Usb2ykwClient::ReadEeprom(void* buffer, std::uint32_t length, std::uint32_t* information) {
    return IoControl(IOCTL_USB2YKW_READ_EEPROM, nullptr, 0, buffer, length, information);
}

NTSTATUS Usb2ykwClient::SendFpga(const void* data, std::uint32_t length, std::uint32_t* sent) {
    return IoControl(IOCTL_USB2YKW_SEND_FPGA, data, length, nullptr, 0, sent);
}

}  // namespace usb2ykw
