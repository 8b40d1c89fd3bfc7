// Flashpush's load loop: every record of the load file, then the termination header.
#pragma once

#include <cstdio>

#include "flashload/load_channel.h"
#include "flashload/load_file.h"

namespace flashpush {

// Sends the file's records through the channel (null for a dry run: records are only
// read and listed). True when the load completed ("Load complete."), false when it ended
// with a failure message.
bool run_load(std::FILE* file, LoadChannel* channel, bool boot, bool debug, const Streams& streams);

}  // namespace flashpush
