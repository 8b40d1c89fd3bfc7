/*
 * Turns stop signals and cross-thread wake-ups into results of one blocking call: the constructor
 * blocks SIGTERM, and SIGINT when asked, saves the old mask and opens a signalfd for the blocked
 * signals plus an eventfd for posts. wait() tries to read the signal descriptor, then the eventfd,
 * and polls both when neither has data. The destructor closes both descriptors and restores the
 * saved mask. If any step in the constructor fails, ok() is false and wait returns Failed.
 */
#include "platform/service/service_control.h"

#include "platform/base/eintr.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

// The old mask is kept as raw bytes in a 128-byte array; this check makes sure the copies in and
// out cannot overrun it.
static_assert(sizeof(sigset_t) <= 128, "signal set too large for the saved mask");

ServiceControl::ServiceControl(StopSignals signals) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    if (signals == StopSignals::TerminateOrCtrlC) sigaddset(&stop, SIGINT);
    // If blocking fails, no descriptor is made and maskSaved_ stays false, so the destructor
    // leaves the mask alone.
    if (::pthread_sigmask(SIG_BLOCK, &stop, &old) != 0) return;
    std::memcpy(savedMask_, &old, sizeof old);
    maskSaved_ = true;
    signalFd_.reset(::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK));
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

ServiceControl::~ServiceControl() {
    signalFd_.reset();
    wakeFd_.reset();
    if (maskSaved_) {
        sigset_t old;
        std::memcpy(&old, savedMask_, sizeof old);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}

ServiceControl::Wake ServiceControl::wait() {
    if (!ok()) return Wake::Failed;
    for (;;) {
        signalfd_siginfo info{};
        // Both descriptors are nonblocking, so an empty read fails and falls through. Reading the
        // signal first makes a pending stop win over a pending post. Reading the eventfd returns
        // and zeroes its counter, so three posts before one wait come back as a single Posted.
        if (::read(signalFd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) return Wake::Stop;
        std::uint64_t count;
        if (::read(wakeFd_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return Wake::Posted;
        }
        pollfd fds[2] = {{signalFd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        // Waits with no limit; once either descriptor is ready, the loop goes back to the reads.
        if (retryOnEintr([&] { return ::poll(fds, 2, -1); }) < 0) return Wake::Failed;
    }
}

void ServiceControl::post() {
    const std::uint64_t one = 1;
    if (wakeFd_.valid()) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_.get(), &one, sizeof one);
    }
}

}  // namespace platform
