// Temporary files, created exclusively (mkstemp, mode 0600), and atomic replacement of a file.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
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

    // In tempDirectory(), named <prefix>XXXXXX. A prefix holding '/' is refused (EINVAL).
    static std::optional<TempFile> create(std::string_view prefix, int* error = nullptr);
    // In `directory`, named <prefix>XXXXXX.
    static std::optional<TempFile> createIn(const std::string& directory, std::string_view prefix,
                                            int* error = nullptr);
    // Beside `destination` (same directory, so that a rename can replace it), named
    // .<file name of destination>.XXXXXX (the file name cut to its first 200 bytes, so that a
    // destination with a name near the file-system limit can still be replaced).
    static std::optional<TempFile> createBeside(const std::string& destination, int* error = nullptr);

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the descriptor (the file stays until destruction unless kept).
    void closeDescriptor();
    // The file stays on disk after destruction.
    void keep() { keep_ = true; }
    // Removes the file now (and closes the descriptor); the object becomes empty.
    void remove();

private:
    std::string path_;
    int fd_ = -1;
    bool keep_ = false;
};

// Replaces `destination` atomically: `write` fills a temporary file beside it (through a stdio
// stream), which is flushed, fsync'ed and renamed over the destination. When `write` returns false
// or any step fails, the temporary file is removed and the old destination is left untouched.
// The new file keeps the old file's permission bits, or gets 0666 less the umask when new.
bool atomicReplace(const std::string& destination, const std::function<bool(std::FILE*)>& write, int* error = nullptr);
bool atomicReplace(const std::string& destination, std::string_view contents, int* error = nullptr);

}  // namespace platform
