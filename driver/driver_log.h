// The driver's log: one line per message in the system log (facility daemon, under the name
// "usb2ykwd"), and also "USB2YKW: " and the text on standard error while that is a terminal (the
// daemon run by hand), unless a test has taken the lines.
#pragma once

#include <functional>
#include <string>

namespace usb2ykw {

void DriverLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Routes the lines to `sink` (an empty function restores the system log).
void SetDriverLogSink(std::function<void(const std::string&)> sink);

}  // namespace usb2ykw
