/*
 * Formats each message into a fixed 1024-byte buffer, then, under one shared mutex, passes it to
 * the installed sink or, when none is set, to the event log and to standard error if that is a
 * terminal.
 */
#include "driver/driver_log.h"

#include "platform/console/console.h"
#include "platform/service/event_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace usb2ykw {

namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& LogSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void DriverLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The lock is taken only after formatting, so swapping the sink never races a call in progress
    // and lines from different threads never interleave.
    std::lock_guard lock(LogMutex());
    if (LogSink()) {
        LogSink()(text);
    } else {
        platform::writeEventLog("usb2ykwd", text);
        if (platform::isTerminal(2)) std::fprintf(stderr, "USB2YKW: %s\n", text);
    }
}

void SetDriverLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(LogMutex());
    LogSink() = std::move(sink);
}

}  // namespace usb2ykw
