// A limit on the size of the files this process, and the programs it starts meanwhile, may write:
// every write past it fails with EFBIG, for root as for anyone. For tests of writes that fail part
// way.
#pragma once

#include <cstdint>

namespace kit_test {

class FileSizeLimit {
public:
    // Sets the limit and ignores SIGXFSZ, so that a write past the limit fails rather than ends
    // the process. active() tells whether the limit could be set.
    explicit FileSizeLimit(std::uint64_t bytes);
    // Puts the old limit and the old handling of SIGXFSZ back.
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    std::uint64_t savedCurrent_ = 0;
    std::uint64_t savedMaximum_ = 0;
    void (*savedHandler_)(int) = nullptr;
    bool saved_ = false;
    bool active_ = false;
};

}  // namespace kit_test
