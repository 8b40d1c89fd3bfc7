// Temporary files, created exclusively (mkstemp, mode 0600), and the layer's one atomic
// replacement of a file.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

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

struct ReplaceOptions {
    // Permission bits of the new file; when not given, the old file's bits, or 0666 less the
    // umask when there is no old file.
    std::optional<unsigned> mode;
    // The temporary file's name before its six unique characters; empty: ".<file name>.".
    std::string tempPrefix;

    static ReplaceOptions withMode(unsigned bits) {
        ReplaceOptions options;
        options.mode = bits;
        return options;
    }
    static ReplaceOptions withTempPrefix(std::string prefix) {
        ReplaceOptions options;
        options.tempPrefix = std::move(prefix);
        return options;
    }
};

// Replaces `destination` so that a power cut leaves either the old or the new file: `write` fills
// a temporary file beside it (through a stdio stream), which is flushed, fsync'ed and renamed over
// the destination; then the directory is fsync'ed so that the rename itself is durable (where the
// file system cannot sync a directory, the replaced file counts all the same). When
// `write` returns false or any step before the rename fails, the temporary file is removed and the
// old destination is left untouched (a writer's own failure is reported as Failed with EIO).
// What stands at the destination must be nothing, a regular file or a symbolic link
// (checkDestination with links replaced): a link is replaced by the new file and what it names is
// never touched; a directory, FIFO, device or socket is refused before anything is made.
Status atomicReplace(const std::string& destination, const std::function<bool(std::FILE*)>& write,
                     const ReplaceOptions& options = {});
Status atomicReplace(const std::string& destination, std::string_view contents, const ReplaceOptions& options = {});

// Replaces `destination` with a copy of the regular file `source`, as atomicReplace does. The copy
// takes the source's read, write and execute bits unless `options` give a mode. A failing read or write is
// reported with its own errno (ENOSPC on a full file system); the old destination then stays.
Status atomicCopy(const std::string& source, const std::string& destination, const ReplaceOptions& options = {});

// Removes the temporary files that replacements of `destination` with the default temporary name
// left beside it when their process died before the rename: regular files named
// .<file name>.XXXXXX, nothing else. Only for a caller that holds whatever keeps every other
// replacement of `destination` from running at the same time (the writers' lock).
Status removeLeftTemporaries(const std::string& destination);

}  // namespace platform
