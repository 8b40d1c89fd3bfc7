// The layer's one atomic replacement of a file: a temporary file beside the destination, written,
// flushed and renamed over it.
#pragma once

#include "platform/base/status.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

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
// A failure's message opens with the step that failed: "create" (the temporary file), "write",
// "flush" (to the disk), "rename", or "directory sync", which fails after the rename: the new file
// is in place then, but a power cut may still undo the rename.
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

}  // namespace platform
