// Ending a program with a signal it handles.
#pragma once

#include "platform/process/process.h"

namespace kit_test {

// Sends `signal` to the process until it has ended, and returns how it ended. A signal is sent again
// while the process runs on: a checking run time (ThreadSanitizer) holds a signal back until the
// program reaches a call it watches, and one that comes just before a blocking call it does not
// watch would otherwise wait for ever. After a bound of about half a minute the process is killed
// (the status then shows SIGKILL).
platform::ExitStatus signalUntilEnded(platform::Process& process, int signal);

}  // namespace kit_test
