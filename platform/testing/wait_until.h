// A bounded poll for tests that wait for something another process or thread does.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kit_test {

// Polls `done` (every 50 ms) until it answers true or about `boundMs` have passed; its last answer.
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000);

// What is left until `end` in whole milliseconds, 0 once it has passed: the time-out of a poll()
// that a signal may interrupt, computed anew on each try so that its retry waits no longer.
int millisecondsLeft(std::chrono::steady_clock::time_point end);

// The first line that the descriptor gives within about `boundMs` (a server's report of where it
// listens), without its line feed; empty when no whole line came by then or the descriptor ended.
std::string readLineWithin(int fd, int boundMs);

}  // namespace kit_test
