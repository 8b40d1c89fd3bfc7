// The way a read's bytes reach a client without the device ever waiting for it: the device's
// worker puts them into the client's queue, and the client's own thread sends them on as data
// frames. The queue is bounded: a client that lets it fill (it does not read), or that takes no
// byte of a frame for the idle limit, is dropped, its stream is shut down and the read ends.
#pragma once

#include "driver/irp.h"

#include "platform/net/local_socket.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace usb2ykw {

class SendQueue : public IrpReadSink {
public:
    SendQueue(platform::LocalStream& stream, std::size_t limit, int idleMs)
        : stream_(stream), limit_(limit), idleMs_(idleMs) {}

    // The worker's side: never waits for the client.
    bool Deliver(const std::uint8_t* data, std::size_t length) override;
    void Finished() override;

    // The client's thread: sends what arrives until the packet is complete and all is sent.
    // False when the client was dropped or could not be sent to (nothing more goes to it).
    bool SendUntilFinished();

private:
    void Drop();  // with mutex_ held

    platform::LocalStream& stream_;
    const std::size_t limit_;
    const int idleMs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> pending_;
    std::size_t unsent_ = 0;  // delivered bytes not yet sent, those being sent included
    bool finished_ = false;
    bool dropped_ = false;
};

}  // namespace usb2ykw
