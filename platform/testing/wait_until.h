// A bounded poll for tests that wait for something another process or thread does.
#pragma once

#include <functional>

namespace kit_test {

// Polls `done` (every 50 ms) until it answers true or about `boundMs` have passed; its last answer.
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000);

}  // namespace kit_test
