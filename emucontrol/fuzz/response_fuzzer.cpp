// Fuzz target: any bytes from the emulator, read as responses until the stream fails; each
// response is also copied as the client copies the ones it keeps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "emucontrol/protocol/connection.h"
#include "emucontrol/protocol/responses.h"
#include "emucontrol/protocol/serial_stream.h"

namespace {

// The emulator's side of the connection: the input, then the end of the stream.
class InputConnection : public emucontrol::Connection {
public:
    InputConnection(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) { status = &state_; }

    int Read(void* buffer, int length, bool, int* received) override {
        const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
        const std::size_t got = wanted < left_ ? wanted : left_;
        if (got > 0) std::memcpy(buffer, data_, got);
        data_ += got;
        left_ -= got;
        if (got < wanted) state_.SetState(2);
        if (received != nullptr) *received = static_cast<int>(got);
        return 0;
    }
    int Write(const void*, int length) override { return length; }
    int Flush() override { return 0; }

private:
    const std::uint8_t* data_;
    std::size_t left_;
    emucontrol::ConnectionStatusP state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputConnection connection(data, size);
    emucontrol::SerialStream stream(&connection);
    while (std::unique_ptr<emucontrol::Response> response{emucontrol::ResponseFactory::Instance().Create(stream)}) {
        std::unique_ptr<emucontrol::Response> copy{response->Clone()};
        copy->Assign(*response);
    }
    return 0;
}
