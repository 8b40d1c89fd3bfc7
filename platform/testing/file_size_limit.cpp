/*
 * Lowers the soft RLIMIT_FSIZE and ignores SIGXFSZ while the object lives, then puts both back.
 */
#include "platform/testing/file_size_limit.h"

#include <sys/resource.h>

#include <csignal>

namespace kit_test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct rlimit saved {};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return;
    savedCurrent_ = saved.rlim_cur;
    savedMaximum_ = saved.rlim_max;
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    saved_ = true;
    struct rlimit small = saved;
    // Only the soft limit changes; a value above the hard maximum makes setrlimit fail, and
    // active_ stays false.
    small.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!saved_) return;
    if (active_) {
        struct rlimit saved {};
        saved.rlim_cur = savedCurrent_;
        saved.rlim_max = savedMaximum_;
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace kit_test
