// The client library of the USB adapter: opens USB2YKW<n> through its socket and carries out
// reads, writes and the ten I/O control codes. Every call returns the NTSTATUS the device gave,
// or STATUS_DEVICE_NOT_CONNECTED when the device (or the daemon) is not there or went away.
// One object serves one thread at a time; open one per thread.
#pragma once

#include "driver/ntstatus.h"
#include "driver/usb2ykw_ioctl.h"

#include "platform/net/local_socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace usb2ykw {

class Usb2ykwClient {
public:
    // The socket path of a device name ("USB2YKW0", also "\\.\USB2YKW0") in the socket directory;
    // a name that holds a '/' is taken as a path.
    static std::string PathOf(const std::string& name);

    bool Open(const std::string& name);
    bool IsOpen() const { return stream_.valid(); }
    void Close() { stream_.close(); }

    NTSTATUS Read(void* buffer, std::uint32_t length, std::uint32_t* transferred);
    NTSTATUS Write(const void* data, std::uint32_t length, std::uint32_t* transferred);
    // Any code, with its input and output buffers (`information` bytes of output were returned).
    NTSTATUS IoControl(std::uint32_t code, const void* input, std::uint32_t inputLength, void* output,
                       std::uint32_t outputLength, std::uint32_t* information);

    // The ten codes with their buffers.
    NTSTATUS VendorRequest(const VendorRequestHeader& header, const void* data, void* received,
                           std::uint32_t receivedLength, std::uint32_t* information);
    NTSTATUS SetTimeout(std::uint32_t milliseconds, std::uint32_t* previous = nullptr);
    NTSTATUS SetWriteOffset(std::uint32_t address, std::optional<std::uint32_t> postWriteCommand,
                            std::uint32_t* previous = nullptr);
    NTSTATUS SetReadOffset(std::uint32_t address, std::optional<std::uint32_t> readCommand,
                           std::uint32_t* previous = nullptr);
    NTSTATUS ReadStatus(std::uint32_t* word);
    NTSTATUS InitDevice();
    NTSTATUS ResetPipe();
    NTSTATUS WriteEeprom(const void* data, std::uint32_t length, std::uint32_t* staged = nullptr);
    NTSTATUS ReadEeprom(void* buffer, std::uint32_t length, std::uint32_t* information);
    NTSTATUS SendFpga(const void* data, std::uint32_t length, std::uint32_t* sent = nullptr);

private:
    NTSTATUS Transact(std::uint32_t op, std::uint32_t code, const void* input, std::uint32_t inputLength,
                      std::uint8_t* output, std::uint32_t outputLength, std::uint8_t* readBuffer,
                      std::uint32_t readLength, std::uint32_t* information);
    NTSTATUS Lost();

    platform::LocalStream stream_;
};

}  // namespace usb2ykw
