#include "platform/service/service_control.h"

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

static_assert(sizeof(sigset_t) <= 128, "signal set too large for the saved mask");

ServiceControl::ServiceControl() {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &term, &old) != 0) return;
    std::memcpy(savedMask_, &old, sizeof old);
    maskSaved_ = true;
    signalFd_ = ::signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ServiceControl::~ServiceControl() {
    if (signalFd_ >= 0) ::close(signalFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (maskSaved_) {
        sigset_t old;
        std::memcpy(&old, savedMask_, sizeof old);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}

ServiceControl::Wake ServiceControl::wait() {
    if (!ok()) return Wake::Failed;
    for (;;) {
        signalfd_siginfo info;
        if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) return Wake::Stop;
        std::uint64_t count;
        if (::read(wakeFd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return Wake::Posted;
        }
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return Wake::Failed;
    }
}

void ServiceControl::post() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

}  // namespace platform
