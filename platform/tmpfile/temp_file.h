// Temporary files, created exclusively (mkstemp, mode 0600), and the clean-up of those that
// replacements of a file (atomic_replace.h) left behind.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <string>
#include <string_view>

namespace platform {

// The directory for temporary files: $TMPDIR, else $TEMP, else /tmp (empty variables are skipped).
std::string tempDirectory();

// A file made by create() / createIn() / createBeside(). The object owns the descriptor and, unless
// keep() was called, removes the file when destroyed.
class TempFile {
public:
    TempFile() = default;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // In tempDirectory(), named <prefix>XXXXXX. A prefix holding '/' is refused (InvalidArgument).
    static Result<TempFile> create(std::string_view prefix);
    // In `directory`, named <prefix>XXXXXX.
    static Result<TempFile> createIn(const std::string& directory, std::string_view prefix);
    // Beside `destination` (same directory, so that a rename can replace it), named
    // .<file name of destination>.XXXXXX (the file name cut to its first 200 bytes, so that a
    // destination with a name near the file-system limit can still be replaced).
    static Result<TempFile> createBeside(const std::string& destination);
    // Beside `destination`, named <prefix>XXXXXX.
    static Result<TempFile> createBeside(const std::string& destination, std::string_view prefix);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // Closes the descriptor (the file stays until destruction unless kept).
    void closeDescriptor() { fd_.reset(); }
    // The file stays on disk after destruction.
    void keep() { keep_ = true; }
    // Removes the file now (and closes the descriptor); the object becomes empty.
    void remove();

private:
    std::string path_;
    UniqueFd fd_;
    bool keep_ = false;
};

// Removes the temporary files that replacements of `destination` with the default temporary name
// left beside it when their process died before the rename: regular files named
// .<file name>.XXXXXX, nothing else. Only for a caller that holds whatever keeps every other
// replacement of `destination` from running at the same time (the writers' lock).
Status removeLeftTemporaries(const std::string& destination);

}  // namespace platform
