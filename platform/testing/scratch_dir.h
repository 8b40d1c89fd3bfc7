// A scratch directory for one test: made fresh and private under $TMPDIR (else /tmp), removed with
// everything in it when the object ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit_test {

class ScratchDir {
public:
    // The directory's name begins with `label`; throws std::runtime_error when it cannot be made.
    explicit ScratchDir(std::string_view label = "kit-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The directory, absolute and with symbolic links resolved.
    const std::string& path() const { return path_; }
    // path()/relative (nothing is made).
    std::string file(std::string_view relative) const;
    // Makes path()/relative with its parents and returns it.
    std::string makeDir(std::string_view relative) const;
    // Writes path()/relative (making its parents) and returns it.
    std::string write(std::string_view relative, std::string_view content) const;
    // Writes a file of `size` bytes of a repeating pattern and returns it.
    std::string makeFile(std::string_view relative, std::uint64_t size) const;

private:
    std::string path_;
};

}  // namespace kit_test
