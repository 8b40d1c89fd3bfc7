// The driver's log: one line per message, "USB2YKW: " and the text, on standard error (the
// daemon's journal) unless a test has taken the lines.
#pragma once

#include <functional>
#include <string>

namespace usb2ykw {

void DriverLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Routes the lines to `sink` (an empty function restores standard error).
void SetDriverLogSink(std::function<void(const std::string&)> sink);

}  // namespace usb2ykw
