// Opening and reading files the kit reads as input (layouts, load files, argument files, profiles).
//
// Only a regular file counts as a file here: a directory, a device, a pipe or a socket named
// where a file is read cannot be opened, so that a mistyped path never reads as an empty file.
// A read error is never taken for the end of the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/base/status.h"

namespace platform {

// Opens an existing regular file for binary reading; the caller closes the stream (fclose).
// Failures: the open's own cause (NotFound, AccessDenied, ...), or InvalidArgument with EISDIR
// for a directory and EINVAL for anything else that is not a regular file. A pipe or device is
// refused without waiting for a writer.
Result<std::FILE*> openForReading(const std::string& path);

// The whole contents of a regular file, as openForReading opens it. A read error is Failed with
// its errno; a file longer than `limit` bytes is TooLong.
Result<std::string> readWholeFile(const std::string& path, std::size_t limit = static_cast<std::size_t>(-1));

// Reads up to `size` bytes as fread does and tells a read error from the end of the file: the
// count read, or Failed with the errno of the failing read (the bytes before it are in `data`).
Result<std::size_t> readSome(std::FILE* file, void* data, std::size_t size);

}  // namespace platform
