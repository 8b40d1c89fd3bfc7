// A bounded poll for tests that wait for something another process or thread does.
#pragma once

#include <chrono>
#include <functional>

namespace kit_test {

// Polls `done` (every 50 ms) until it answers true or about `boundMs` have passed; its last answer.
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000);

// What is left until `end` in whole milliseconds, 0 once it has passed: the time-out of a poll()
// that a signal may interrupt, computed anew on each try so that its retry waits no longer.
int millisecondsLeft(std::chrono::steady_clock::time_point end);

}  // namespace kit_test
