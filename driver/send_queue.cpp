/*
 * Buffers a read's bytes for one client and sends them as data frames from that client's thread.
 * Deliver appends under the mutex and drops the queue once the limit would be passed or memory
 * fails; SendUntilFinished keeps sending until the packet is finished and returns false if the
 * queue was dropped.
 */
#include "driver/send_queue.h"

#include "driver/usb2ykw_ioctl.h"
#include "driver/wire_protocol.h"

#include <algorithm>
#include <new>

namespace usb2ykw {

bool SendQueue::Deliver(const std::uint8_t* data, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (dropped_) return false;
    // The free room is the limit minus the unsent bytes, clamped at zero. With a limit of 8 MiB
    // and 7 MiB unsent, a 2 MiB delivery drops the client.
    if (length > limit_ - std::min(unsent_, limit_)) {
        Drop();
        return false;
    }
    try {
        pending_.insert(pending_.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        Drop();
        return false;
    }
    unsent_ += length;
    changed_.notify_all();
    return true;
}

void SendQueue::Finished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void SendQueue::Drop() {
    dropped_ = true;
    // A send blocked on the full socket returns; the client's thread then stops.
    stream_.shutdown();
    changed_.notify_all();
}

bool SendQueue::SendUntilFinished() {
    std::vector<std::uint8_t> sending;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return finished_ || dropped_ || !pending_.empty(); });
        if (dropped_ || pending_.empty()) {
            // Dropped, or finished with everything sent: the packet must be complete before
            // the queue may go.
            changed_.wait(lock, [this] { return finished_; });
            return !dropped_;
        }
        sending.clear();
        // Swapping takes the whole backlog at once and frees the lock while sending, so Deliver
        // never waits on the socket.
        sending.swap(pending_);
        lock.unlock();
        bool sent = true;
        for (std::size_t offset = 0; sent && offset < sending.size();) {
            const std::uint32_t n =
                static_cast<std::uint32_t>(std::min<std::size_t>(sending.size() - offset, wire::kMaximumDataFrame));
            std::uint8_t header[8];
            StoreWord(header, wire::kFrameData);
            StoreWord(header + 4, n);
            sent = stream_.writeAll(header, sizeof header, idleMs_) &&
                   stream_.writeAll(sending.data() + offset, n, idleMs_);
            offset += n;
            lock.lock();
            // unsent_ falls only as frames are written, so bytes taken out of pending_ but not yet
            // sent still count against the limit.
            unsent_ -= std::min<std::size_t>(unsent_, n);
            lock.unlock();
        }
        lock.lock();
        if (!sent && !dropped_) Drop();
    }
}

}  // namespace usb2ykw
