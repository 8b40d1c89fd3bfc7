// The layer's owning file descriptor: closes what it holds when it goes, or when reset.
// "No descriptor" is -1; descriptor 0 is a valid one.
#pragma once

#include "platform/base/status.h"

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives up ownership and returns the descriptor.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (a failure of that close is not reported) and takes `fd`.
    void reset(int fd = -1);
    // Closes now and reports what close said; the object is empty afterwards either way (close is
    // never retried: on Linux the descriptor is gone even after EINTR).
    Status close();

private:
    int fd_ = -1;
};

}  // namespace platform
