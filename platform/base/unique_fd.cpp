/*
 * Closes the held descriptor on reset, and on close only after release has already emptied the
 * object.
 */
#include "platform/base/unique_fd.h"

#include <unistd.h>
#include <cerrno>

namespace platform {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

Status UniqueFd::close() {
    const int fd = release();
    if (fd < 0) return {};
    // EINTR counts as success, so the caller never retries the close.
    if (::close(fd) != 0 && errno != EINTR) return Status::failed(errno);
    return {};
}

}  // namespace platform
