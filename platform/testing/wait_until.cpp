/*
 * Bounded waits measured on the steady clock. waitUntil sleeps 50 ms between calls of a predicate.
 * readLineWithin reads a descriptor byte by byte under poll(), and millisecondsLeft recomputes
 * each poll's time-out from one fixed end.
 */
#include "platform/testing/wait_until.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/base/eintr.h"

namespace kit_test {

bool waitUntil(const std::function<bool()>& done, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        // At the bound the predicate is asked once more, so a condition met during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int millisecondsLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

std::string readLineWithin(int fd, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::string line;
    // One byte per read, so nothing after the line feed is taken from the descriptor.
    while (line.empty() || line.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (millisecondsLeft(end) == 0) return std::string();
        if (platform::retryOnEintr([&] { return ::poll(&p, 1, millisecondsLeft(end)); }) <= 0) return std::string();
        char c;
        // Zero bytes is end of file; it gives an empty result even when part of a line was read.
        if (platform::retryOnEintr([&] { return ::read(fd, &c, 1); }) != 1) return std::string();
        line += c;
    }
    line.pop_back();
    return line;
}

}  // namespace kit_test
